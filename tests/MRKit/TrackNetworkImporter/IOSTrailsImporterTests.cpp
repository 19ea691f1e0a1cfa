// The phone trails client against a fake service registry and the phone's HTTP service on the
// local server: which service it takes, the track list, downloads (and the addresses it refuses)
// and imported routes.

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "AbstractDocumentImporter.h"
#include "IOSTrailsImporter.h"

#include "NetServiceRegistry.h"

#include <QFile>

#include <gtest/gtest.h>

namespace IOSTrailsImporterTests {

using platform::NetServicesError;

// Drives the trails client from service discovery to finished routes without a real phone. A test
// publishes a service in the fixture's registry, connects, gives the local server its answers and
// then asks the client for the track list, raw data or a route. Results arrive in blocks on the
// main loop, so a test runs that loop until a flag is set before it reads them. Loads need a
// connected client, because the resolved host and port decide which addresses it accepts.
LocalHttpServer::Route answer(int status, const QByteArray &body)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    return route;
}

// The function returns a value, so it can use EXPECT but not ASSERT; a file that does not open
// fails the test and gives an empty body.
QByteArray walkGPX()
{
    QFile file(AbstractDocumentImporter::documentPathWithName(QStringLiteral("walk-1.1.gpx")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Each test gets its own registry, client and server. The members are initialized before SetUp
// runs, so the client already exists when the registry becomes the current one.
class IOSTrailsImporterTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::NetServiceDiscovery::setCurrent(registry); }
    // The client is disposed while its registry is still current. Resetting the registry
    // afterwards keeps this test's services out of the next one.
    void TearDown() override
    {
        if (client)
            client->dispose();
        platform::NetServiceDiscovery::setCurrent(nullptr);
    }

    // An empty host with port 0 makes a service that is found but never resolves.
    void publish(const QString &name, const QString &host, quint16 port)
    {
        registry->publish({name, IOSTrailsImporter::ServiceType, QStringLiteral("local."), host, port});
    }

    // A client connected to the phone on the local server.
    void connect()
    {
        // The host carries a closing dot, as a resolved name does; the client drops it when it
        // builds addresses, which is why they match those of the server.
        publish(QStringLiteral("trails"), QStringLiteral("127.0.0.1."), server.port());
        bool done = false;
        platform::Error failure;
        client->connectWithTimeout(2, [&](const platform::Error &error) {
            failure = error;
            done = true;
        });
        // The block writes to locals of this function, so the loop has to run until it has been
        // called. An ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }));
        ASSERT_FALSE(failure);
    }

    // Builds a track as the phone lists it, with a KML entry always first, so that choosing by
    // position instead of type would show. With no paths that KML entry is all there is. A path
    // starting with a slash becomes an address on the local server; other text is kept as it is,
    // which lets a test pass foreign addresses.
    QVariantMap track(const QStringList &gpxPaths, const QVariantMap &values = {})
    {
        QVariantList downloads{QVariantMap{{"type", "KML"}, {"url", server.address(QStringLiteral("/k.kml"))}}};
        for (const QString &path : gpxPaths)
            downloads << QVariantMap{{"type", "GPX"}, {"url", path.startsWith(QLatin1Char('/')) ? server.address(path) : path}};
        QVariantMap result{{"downloads", downloads}, {"trackIdStr", "42"}};
        // Inserted last, so that a key given by the test replaces the default one.
        result.insert(values);
        return result;
    }

    struct Loaded
    {
        bool done = false;
        QByteArray data;
        platform::Error error;
    };
    // Turns the asynchronous load into a plain call: the block fills the local result, which is
    // returned once the loop has seen the flag.
    Loaded load(const QVariantMap &track, unsigned type)
    {
        Loaded loaded;
        client->loadDataForTrack(track, type, [&](const QByteArray &data, const platform::Error &error) {
            loaded.data = data;
            loaded.error = error;
            loaded.done = true;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return loaded.done; }, 15000));
        return loaded;
    }

    std::shared_ptr<platform::NetServiceRegistry> registry = std::make_shared<platform::NetServiceRegistry>();
    std::shared_ptr<IOSTrailsImporter> client = IOSTrailsImporter::create();
    LocalHttpServer server;
};

TEST_F(IOSTrailsImporterTest, onlyTheServiceNamedTrailsIsUsedAndItsHostLosesTheClosingDot)
{
    // Differs from the wanted name by its capital letter alone, so the comparison has to respect
    // case.
    publish(QStringLiteral("Trails"), QStringLiteral("elsewhere.local."), 9);
    bool done = false;
    platform::Error failure;
    client->connectWithTimeout(2, [&](const platform::Error &error) {
        failure = error;
        done = true;
    });
    // Gives a wrong match the time to reach the block; the search must stay open, neither
    // succeeding nor failing.
    moraveltest::runMainLoopFor(100);
    EXPECT_FALSE(done);

    // The same connect call is still waiting and takes the service that appears later.
    publish(QStringLiteral("trails"), QStringLiteral("phone.local."), 8080);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }));
    EXPECT_FALSE(failure);
    EXPECT_FALSE(client->isFailed());
    // The host name is kept as resolved, with its dot; the dot is missing only from the address
    // built from it.
    EXPECT_EQ(client->serviceHostName(), QStringLiteral("phone.local."));
    EXPECT_EQ(client->urlForTracksMetadata().toString(), QStringLiteral("http://phone.local:8080/tracks"));
    EXPECT_EQ(client->urlForTracksMetadata().path(), QStringLiteral("/tracks"));
}

TEST_F(IOSTrailsImporterTest, failedSearchesAndResolutionsReachTheBlockUnlessCancelled)
{
    // A service that never resolves runs out of the time given.
    publish(QStringLiteral("trails"), QString(), 0);
    platform::Error failure;
    bool done = false;
    // The short limit is what ends this attempt, since the service is found but has no host to
    // resolve to.
    client->connectWithTimeout(0.05, [&](const platform::Error &error) {
        failure = error;
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(failure.domain(), NetServicesError::Domain);
    EXPECT_EQ(failure.code(), NetServicesError::TimeoutError);
    EXPECT_TRUE(client->isFailed());

    // No search: told, unless the client was cancelled first.
    registry->setSearchFailure(NetServicesError::UnknownError);
    // A new client is needed because the first one has already failed.
    auto second = IOSTrailsImporter::create();
    done = false;
    second->connectWithTimeout(2, [&](const platform::Error &error) {
        failure = error;
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(failure.code(), NetServicesError::UnknownError);

    // The search failure set above still applies, so without the cancel this block would be
    // called. The cancel comes before the main loop runs again, and the failure must not reach the
    // block before then.
    auto third = IOSTrailsImporter::create();
    done = false;
    third->connectWithTimeout(2, [&](const platform::Error &) { done = true; });
    third->cancel();
    EXPECT_TRUE(third->isInvalidated());
    // The loop has to run here, or a late call would go unnoticed.
    moraveltest::runMainLoopFor(100);
    EXPECT_FALSE(done);
    // TearDown disposes only the fixture's own client, so these two are disposed by hand.
    second->dispose();
    third->dispose();
}

TEST_F(IOSTrailsImporterTest, theTrackListIsReadFromTheResolvedHostAndPort)
{
    connect();
    server.setRoute(QStringLiteral("/tracks"),
                    answer(200, R"([{"trackIdStr":"1","title":"A"},{"trackIdStr":"2","title":"B"}])"));
    // An optional, because no list at all is a different result from an empty list.
    std::optional<QVariantList> tracks;
    bool done = false;
    client->loadTracksMetadata([&](const std::optional<QVariantList> &list) {
        tracks = list;
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }, 15000));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 2);
    EXPECT_EQ(tracks->at(1).toMap().value("title").toString(), QStringLiteral("B"));
    // The client also keeps the list it handed to the block.
    EXPECT_EQ(client->tracksMetadata(), tracks);

    // The second body is valid JSON, but its top level is an object and not an array. The variable
    // still holds the two tracks from before, so finding it empty shows that the block really
    // delivered no list.
    for (const QByteArray &body : {QByteArray("not json"), QByteArray(R"({"tracks":[]})")}) {
        server.setRoute(QStringLiteral("/tracks"), answer(200, body));
        done = false;
        client->loadTracksMetadata([&](const std::optional<QVariantList> &list) {
            tracks = list;
            done = true;
        });
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }, 15000));
        EXPECT_FALSE(tracks) << body.constData();
    }
}

TEST_F(IOSTrailsImporterTest, downloadsComeFromTheLastGPXEntryOfThePhoneOnly)
{
    connect();
    server.setRoute(QStringLiteral("/first.gpx"), answer(200, "first"));
    server.setRoute(QStringLiteral("/second.gpx"), answer(200, "second"));
    // Both GPX files can be had, so receiving "second" shows that the last entry wins over the
    // first.
    const Loaded loaded = load(track({QStringLiteral("/first.gpx"), QStringLiteral("/second.gpx")}), 0);
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.data, QByteArray("second"));

    // Taken after the successful load, so that the refused ones can be shown to add nothing.
    const qsizetype before = server.requests().size();
    // A neighbouring port that differs from the server's: 50000 gives 49999, while 1 gives 2
    // because 0 is no usable port.
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1/first.gpx").arg(server.port() == 1 ? 2 : server.port() - 1);
    // Each case breaks one condition. The type 1 case names a file the server would deliver, so
    // the type alone must cause the refusal; the last three change just the host, the port or the
    // scheme.
    const struct
    {
        const char *name;
        QVariantMap track;
        unsigned type;
    } refused[] = {
        {"type 1", track({QStringLiteral("/first.gpx")}), 1},
        {"no GPX entry", track({}), 0},
        {"a local file", track({QStringLiteral("file:///etc/passwd")}), 0},
        {"another host", track({QStringLiteral("http://127.0.0.2:%1/first.gpx").arg(server.port())}), 0},
        {"another port", track({otherPort}), 0},
        {"https", track({QStringLiteral("https://127.0.0.1:%1/first.gpx").arg(server.port())}), 0},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const Loaded result = load(c.track, c.type);
        EXPECT_TRUE(result.data.isEmpty());
        EXPECT_EQ(result.error.domain(), platform::Error::UrlDomain);
        EXPECT_EQ(result.error.code(), IOSTrailsImporter::ResourceUnavailableError);
    }
    EXPECT_EQ(server.requests().size(), before);

    // A redirect is not followed; a failed answer is a track that cannot be had.
    LocalHttpServer::Route redirect;
    // Leads to another host, which would be refused if it were named in the track directly.
    redirect.redirectTo = QStringLiteral("http://127.0.0.2:%1/first.gpx").arg(server.port());
    server.setRoute(QStringLiteral("/moved.gpx"), redirect);
    server.setRoute(QStringLiteral("/missing.gpx"), answer(404, "no"));
    // An answer announcing more than 64 MB is given up at its head.
    LocalHttpServer::Route huge = answer(200, "<gpx/>");
    // One byte above the limit is announced while the body has six bytes, so the refusal has to
    // come from the header and not from counting data.
    huge.headers = {{"Content-Length", QByteArray::number(IOSTrailsImporter::MaximumResponseBytes + 1)}};
    server.setRoute(QStringLiteral("/huge.gpx"), huge);
    // These loads do reach the server, which is why the request count is compared before them.
    for (const char *path : {"/moved.gpx", "/missing.gpx", "/huge.gpx"}) {
        const Loaded result = load(track({QString::fromLatin1(path)}), 0);
        EXPECT_TRUE(result.data.isEmpty()) << path;
        EXPECT_EQ(result.error.code(), IOSTrailsImporter::ResourceUnavailableError) << path;
    }
}

TEST_F(IOSTrailsImporterTest, aDownloadedTrackBecomesARouteWithTheTracksValues)
{
    connect();
    server.setRoute(QStringLiteral("/walk.gpx"), answer(200, walkGPX()));
    server.setRoute(QStringLiteral("/bad.gpx"), answer(200, "no xml <"));
    // An invalid QVariant means that the track has no activityType key at all. That and a code
    // outside the mapping both end at kind 0.
    const struct
    {
        const char *name;
        QVariant activityType;
        unsigned sportKind;
    } cases[] = {{"mountain biking", 2010, 6}, {"unknown code", 5000, 0}, {"no code", QVariant(), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two dates are seconds since 1970 and lie 600 apart, so mixing them up would fail the
        // checks below.
        QVariantMap values{{"title", "Gurten"}, {"labelRegion", "Bern"}, {"dateCreated", 1600000000}, {"dateLastModified", 1600000600}};
        if (c.activityType.isValid())
            values.insert("activityType", c.activityType);
        TNImportRoutePtr route;
        platform::Error failure;
        bool done = false;
        client->loadImportRouteForTrack(track({QStringLiteral("/walk.gpx")}, values), 0,
                                        [&](const TNImportRoutePtr &item, const platform::Error &error) {
                                            route = item;
                                            failure = error;
                                            done = true;
                                        });
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }, 15000));
        ASSERT_TRUE(route) << failure.localizedDescription().toStdString();
        // The identifier joins the service's own with the trackIdStr that the track helper sets to
        // 42.
        EXPECT_EQ(route->identifier(), IOSTrailsImporter::serviceIdentifier() + QStringLiteral("_42"));
        EXPECT_EQ(route->title(), QStringLiteral("Gurten"));
        EXPECT_EQ(route->toponym(), QStringLiteral("Bern"));
        EXPECT_EQ(route->activityType().toUInt(), c.sportKind);
        EXPECT_EQ(route->creationDate(), platform::Date::fromTimeIntervalSince1970(1600000000));
        EXPECT_EQ(route->modificationDate(), platform::Date::fromTimeIntervalSince1970(1600000600));
        // Title, region, dates and kind come from the track's values, the locations from the
        // downloaded GPX.
        EXPECT_TRUE(route->courseLocations() && !route->courseLocations()->isEmpty());
    }

    bool done = false;
    platform::Error failure;
    // The server answers 200, so the download itself succeeds and the failure comes from reading
    // the text. It therefore has a different code from a file that cannot be fetched.
    client->loadImportRouteForTrack(track({QStringLiteral("/bad.gpx")}), 0, [&](const TNImportRoutePtr &item, const platform::Error &error) {
        EXPECT_FALSE(item);
        failure = error;
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done; }, 15000));
    EXPECT_EQ(failure.code(), IOSTrailsImporter::CannotDecodeContentDataError);
}

TEST(IOSTrailsImporterSports, phoneActivityCodesMapToSportKinds)
{
    // The last two pairs show the fallback: neither 5000 nor 0 has a kind of its own, so both give
    // 0.
    const std::pair<int, unsigned> table[] = {{1000, 1}, {1001, 2}, {1010, 12}, {1050, 3}, {1070, 7}, {2000, 4},
                                              {2010, 6}, {3000, 11}, {4000, 9}, {4100, 13}, {4200, 10}, {5000, 0}, {0, 0}};
    for (const auto &[code, kind] : table)
        EXPECT_EQ(IOSTrailsImporter::sportActivityTypeForMetadataType(code), kind) << code;
    // A code given as text maps like the number: "2010" gives 6, as 2010 does in the table.
    EXPECT_EQ(IOSTrailsImporter::sportActivityTypeForMetadataType(QStringLiteral("2010")), 6u);
}

} // namespace IOSTrailsImporterTests
