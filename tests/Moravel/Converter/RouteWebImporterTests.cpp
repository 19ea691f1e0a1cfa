#include "AbstractRouteWebImporterCallback.h"
#include "EveryTrailImporter.h"
#include "GPSiesImporter.h"
#include "MyTrailsImporter.h"
#include "WikiLocImporter.h"

#include "GeoUtils.h"
#include "HVCache.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "MRImportItem.h"
#include "MRRoute.h"
#include "OutputCapture.h"
#include "Scanner+MRKitAdditions.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Net/NetworkReachability.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <memory>
#include <optional>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

// A namespace of its own: the converter's test files share a unity batch.
namespace routeimportertests {

// The search panel as the importers see it: records every callback and the thread it came on.
class RecordingController : public AbstractRouteWebImporterCallback
{
public:
    void addImportElements(const QList<std::shared_ptr<MRImportItem>> &elements) override
    {
        offMainThread |= !platform::DispatchQueue::isMainThread();
        lists.append(elements);
    }
    void updateRouteForElement(const std::shared_ptr<MRImportItem> &element) override
    {
        offMainThread |= !platform::DispatchQueue::isMainThread();
        routes.append(element);
    }
    void finalizePerformOperation(const std::shared_ptr<AbstractRouteWebImporter> &importer) override
    {
        offMainThread |= !platform::DispatchQueue::isMainThread();
        finalized.append(importer);
    }
    bool presentError(const platform::Error &error) override
    {
        offMainThread |= !platform::DispatchQueue::isMainThread();
        errors.append(error);
        return true;
    }

    QList<QList<std::shared_ptr<MRImportItem>>> lists;
    QList<std::shared_ptr<MRImportItem>> routes;
    QList<std::shared_ptr<AbstractRouteWebImporter>> finalized;
    QList<platform::Error> errors;
    bool offMainThread = false;
};

QByteArray gpsiesTracks(const QByteArray &tracks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpsies><meta/><tracks>" + tracks + "</tracks></gpsies>";
}

// A KML file of one placemark whose line runs north from 47.1° at 8.1°.
QByteArray kmlRoute(const QByteArray &description = {})
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                      "<Document><Placemark><name>Ridge</name>";
    if (!description.isNull())
        body += "<description><![CDATA[" + description + "]]></description>";
    body += "<LineString><coordinates>\n";
    for (int i = 0; i < 10; ++i)
        body += "8.1," + QByteArray::number(47.1 + 0.001 * i, 'f', 3) + ",400\n";
    return body + "</coordinates></LineString></Placemark></Document></kml>";
}

QByteArray kmlWithoutRoute()
{
    return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Empty</name>"
           "</Document></kml>";
}

QByteArray gpxRoute()
{
    QByteArray body = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Ridge</name><trkseg>";
    for (int i = 0; i < 10; ++i)
        body += "<trkpt lat=\"" + QByteArray::number(47.1 + 0.001 * i, 'f', 3) + "\" lon=\"8.1\"/>";
    return body + "</trkseg></trk></gpx>";
}

QByteArray gpxWithoutRoute()
{
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><metadata><name>Empty</name></metadata></gpx>";
}

// The importers against a local server: every portal's base address points at a path of this
// test's own, so that nothing the download manager remembers of another test can answer.
class RouteWebImporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int testNumber = 0;
        prefix = QStringLiteral("/portal%1").arg(++testNumber);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        base = server.address(prefix);
        scopes.push_back(std::make_unique<UserDefaultScope>(GPSiesImporter::BaseAddressDefaultsKey, base));
        scopes.push_back(std::make_unique<UserDefaultScope>(MyTrailsImporter::BaseAddressDefaultsKey, base));
        scopes.push_back(std::make_unique<UserDefaultScope>(WikiLocImporter::BaseAddressDefaultsKey, base));
        scopes.push_back(std::make_unique<UserDefaultScope>(EveryTrailImporter::BaseAddressDefaultsKey, base));
        controller = std::make_shared<RecordingController>();
        queue = platform::OperationQueue::create(QStringLiteral("test.routeImporters"), 1);
    }
    void TearDown() override
    {
        HVDownloadManager3::mainManager()->cancel();
        runMainLoopFor(30);
        scopes.clear();
    }

    std::shared_ptr<HVCache> listContext(const QVariantMap &values) const
    {
        auto context = HVCache::cache();
        context->setObject(AbstractRouteWebImporter::ListCommand, AbstractRouteWebImporter::CommandKey);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            context->setObject(it.value(), it.key());
        return context;
    }
    std::shared_ptr<HVCache> routeContext(const QString &url) const
    {
        auto context = HVCache::cache();
        context->setObject(url, AbstractRouteWebImporter::UrlKey);
        return context;
    }

    // Runs the importer on the queue; waits until its body has ended.
    void run(const std::shared_ptr<AbstractRouteWebImporter> &importer)
    {
        queue->addOperation(importer);
        ASSERT_TRUE(runMainLoopUntil([&] { return queue->operationCount() == 0; }));
    }
    // Waits until the server has had the number of requests and the answers were handled: the
    // answers are read on the main queue and handed over on a later turn of it, so the wait ends
    // once nothing has reached the controller for a while (a fixed pause is too short on a busy
    // machine).
    void settle(int requestCount)
    {
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() >= requestCount; }));
        ASSERT_TRUE(runMainLoopUntil([] { return HVDownloadManager3::mainManager()->count() == 0; }));
        const auto heard = [this] {
            return controller->lists.size() + controller->routes.size() + controller->errors.size()
                   + controller->finalized.size();
        };
        QElapsedTimer quiet;
        QElapsedTimer total;
        quiet.start();
        total.start();
        for (qsizetype last = heard(); quiet.elapsed() < 150 && total.elapsed() < 5000;) {
            runMainLoopFor(10);
            if (heard() != last) {
                last = heard();
                quiet.restart();
            }
        }
    }
    void serve(const QString &path, const QByteArray &body, int status = 200)
    {
        LocalHttpServer::Route route;
        route.status = status;
        route.body = body;
        route.headers = {{"Content-Type", "text/xml"}};
        server.setRoute(prefix + path, route);
    }
    // The query of the only request, as sent.
    QString onlyQuery(const QString &path) const
    {
        EXPECT_EQ(server.requests().size(), 1);
        if (server.requests().isEmpty())
            return QString();
        const QString target = server.requests().first();
        EXPECT_TRUE(target.startsWith(prefix + path + QLatin1Char('?'))) << target.toStdString();
        return target.mid(target.indexOf(QLatin1Char('?')) + 1);
    }

    LocalHttpServer server;
    QString prefix;
    QString base;
    std::vector<std::unique_ptr<UserDefaultScope>> scopes;
    std::shared_ptr<RecordingController> controller;
    std::shared_ptr<platform::OperationQueue> queue;
};

} // namespace routeimportertests

using namespace routeimportertests;

// ---- Texts ----

TEST(AbstractRouteWebImporter, CleaningRemovesMarkupAndResolvesEntities)
{
    const struct
    {
        QString text;
        QString cleaned;
    } cases[] = {
        {QStringLiteral("<p>Trail &amp; Hill</p>"), QStringLiteral("Trail & Hill")},
        {QStringLiteral("Up<br>Down"), QStringLiteral("Up\rDown")},
        {QStringLiteral("Up<br />Down"), QStringLiteral("Up\rDown")},
        {QStringLiteral("Up<br/>Down"), QStringLiteral("Up Down")},
        {QStringLiteral("a&nbsp;b"), QStringLiteral("a b")},
        {QStringLiteral("<b>bold</b><i>text</i>"), QStringLiteral("bold  text")},
        {QStringLiteral("  \n plain \n"), QStringLiteral("plain")},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(AbstractRouteWebImporter::cleanedString(entry.text), entry.cleaned) << entry.text.toStdString();
    EXPECT_EQ(AbstractRouteWebImporter::unescape(QStringLiteral("a=1&amp;b=2&amp;c")), QStringLiteral("a=1&b=2&c"));
}

TEST(AbstractRouteWebImporter, ThePortalErrorIsShownAndNotReported)
{
    const platform::Error underlying(platform::Error::UrlDomain, -1001);
    const platform::Error error = AbstractRouteWebImporter::errorWithReason(QStringLiteral("why"), underlying);
    EXPECT_EQ(error.domain(), AbstractRouteWebImporter::MRRouteWebImporterErrorDomain);
    EXPECT_EQ(error.code(), -1011);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("why"));
    EXPECT_EQ(error.underlyingError(), underlying);
    EXPECT_EQ(error.userInfo().value(QStringLiteral("shouldNotReportError")), QVariant(true));

    const platform::Error bare = AbstractRouteWebImporter::errorWithReason(QString(), platform::Error());
    EXPECT_FALSE(bare.userInfo().contains(platform::Error::LocalizedDescriptionKey));
    EXPECT_TRUE(bare.underlyingError().isNull());
}

TEST(AbstractRouteWebImporter, ImportersAreFoundByTheNameTheirItemsCarry)
{
    for (const QString &name : {QStringLiteral("GPSiesImporter"), QStringLiteral("EveryTrailImporter"),
                                QStringLiteral("WikiLocImporter"), QStringLiteral("MyTrailsImporter")}) {
        const auto importer = AbstractRouteWebImporter::importerWithClassName(name, nullptr, HVCache::cache());
        ASSERT_TRUE(importer) << name.toStdString();
        EXPECT_EQ(importer->className(), name);
    }
    EXPECT_FALSE(AbstractRouteWebImporter::importerWithClassName(QStringLiteral("FTPImporter"), nullptr, nullptr));
}

// ---- The operation ----

TEST_F(RouteWebImporterTest, TheBodyRunsOnceAndTellsTheControllerOnTheMainThread)
{
    serve(QStringLiteral("/api.do"), gpsiesTracks(""));
    const auto importer = std::make_shared<GPSiesImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")}}));
    run(importer);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->finalized.isEmpty(); }));
    EXPECT_EQ(controller->finalized.first(), importer);
    EXPECT_EQ(importer->runCount(), 1);

    // A second run is a programming error and does nothing.
    EXPECT_THROW(importer->main(), platform::InternalInconsistencyException);
    settle(1);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(controller->finalized.size(), 1);
    EXPECT_FALSE(controller->offMainThread);
}

TEST_F(RouteWebImporterTest, ACancelledImporterPostsNothingButStillShowsErrors)
{
    serve(QStringLiteral("/api.do"), gpsiesTracks("<track><title>Late</title></track>"));
    // Cancelled before it ran: no request, no callback.
    const auto early = std::make_shared<GPSiesImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")}}));
    early->cancel();
    run(early);
    runMainLoopFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(controller->finalized.isEmpty());

    // Cancelled while its answer is on the way: the list is not handed over.
    LocalHttpServer::Route slow;
    slow.body = gpsiesTracks("<track><title>Late</title></track>");
    slow.delayMs = 300;
    server.setRoute(prefix + QStringLiteral("/api.do"), slow);
    const auto late = std::make_shared<GPSiesImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")}}));
    run(late);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->finalized.isEmpty(); }));
    late->cancel();
    settle(1);
    EXPECT_TRUE(controller->lists.isEmpty());

    // Errors are still shown.
    const auto failing = std::make_shared<WikiLocImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")}}));
    serve(QStringLiteral("/wikiloc/find.do"), "gone", 404);
    run(failing);
    failing->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->errors.isEmpty(); }));
    EXPECT_TRUE(controller->lists.isEmpty());
}

// ---- GPSies ----

TEST_F(RouteWebImporterTest, GPSiesSearchesABoxWithTheTrackTypesInOrderAndReadsTheTracks)
{
    serve(QStringLiteral("/api.do"),
          gpsiesTracks("<track><title>Ridge walk</title><fileId>abc</fileId>"
                       "<downloadLink>" + server.address(prefix).toUtf8() + "/download.do?fileId=abc&amp;filetype=kml"
                       "</downloadLink><createdDate>2024-05-01T10:00:00Z</createdDate>"
                       "<trackLengthM>12500</trackLengthM><startPointLon>7.25</startPointLon>"
                       "<startPointLat>46.95</startPointLat><description>Views</description></track>"
                       "<track><title>Bare</title><downloadLink>file:///etc/passwd</downloadLink></track>"));
    UserDefaultScope domain(GPSiesImporter::WebDomainDefaultsKey, QStringLiteral("gpsies.test"));
    UserDefaultScope key(GPSiesImporter::APIKeyDefaultsKey, QStringLiteral("abcdefghijklmnop"));
    run(std::make_shared<GPSiesImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")},
                                 {AbstractRouteWebImporter::TrackTypesKey,
                                  QStringList{QStringLiteral("walking"), QStringLiteral("trekking")}}})));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->lists.isEmpty(); }));

    EXPECT_EQ(onlyQuery(QStringLiteral("/api.do")),
              QStringLiteral("BBOX=7.100000,46.900000,7.500000,47.100000&limit=50&filetype=kml&device=moravel"
                             "&key=abcdefghijklmnop&trackTypes=walking&trackTypes=trekking"));
    const auto items = controller->lists.first();
    ASSERT_EQ(items.size(), 2);
    const auto &first = items[0];
    EXPECT_EQ(first->importer(), QStringLiteral("GPSiesImporter"));
    EXPECT_FALSE(first->checked());
    EXPECT_EQ(first->title(), QStringLiteral("Ridge walk"));
    EXPECT_EQ(first->identifier(), QStringLiteral("abc"));
    EXPECT_EQ(first->urlString(), base + QStringLiteral("/download.do?fileId=abc&filetype=kml"));
    ASSERT_TRUE(first->date());
    EXPECT_EQ(first->date()->toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(first->distance(), 12500);
    GeoPoint start = HVZeroGeoPoint;
    start.lon = 7.25;
    start.lat = 46.95;
    start.alt = 0;
    EXPECT_EQ(first->geoLocation(), start);
    EXPECT_EQ(first->comment(), QStringLiteral("Views (gpsies.test)"));
    // Missing values stay at the item's defaults; an address that is no web address is dropped.
    const auto &bare = items[1];
    EXPECT_EQ(bare->comment(), QStringLiteral(" (gpsies.test)"));
    EXPECT_FALSE(bare->date());
    EXPECT_EQ(bare->distance(), 0);
    EXPECT_TRUE(bare->urlString().isEmpty());
    EXPECT_EQ(bare->geoLocation().lon, 0);
}

TEST_F(RouteWebImporterTest, GPSiesSearchesAroundACentre)
{
    serve(QStringLiteral("/gpsiesXml.do"), gpsiesTracks(""));
    UserDefaultScope key(GPSiesImporter::APIKeyDefaultsKey, QStringLiteral("abcdefghijklmnop"));
    run(std::make_shared<GPSiesImporter>(
        controller, listContext({{AbstractRouteWebImporter::CenterLocationKey, QStringLiteral("8.5,47.3,400")},
                                 {AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")}})));
    settle(1);
    EXPECT_EQ(onlyQuery(QStringLiteral("/gpsiesXml.do")),
              QStringLiteral("gpsiesXml=searchByCoords&lat=47.300000&lon=8.500000&perimeter=200&limit=50"
                             "&filetype=kml&device=moravel&key=abcdefghijklmnop"));
    // No track: the list is handed over empty (nil).
    ASSERT_EQ(controller->lists.size(), 1);
    EXPECT_TRUE(controller->lists.first().isEmpty());
}

TEST_F(RouteWebImporterTest, AFailedListLeavesTheListAloneAndShowsNothing)
{
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
    } cases[] = {{"not found", 404, "gone"}, {"not XML", 200, "<html><body>maintenance"}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        serve(QStringLiteral("/api.do"), entry.body, entry.status);
        const int before = int(server.requests().size());
        run(std::make_shared<GPSiesImporter>(
            controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey,
                                      QStringLiteral("7.1,46.9,7.5,%1").arg(47.1 + before)}})));
        settle(before + 1);
        EXPECT_TRUE(controller->lists.isEmpty());
        EXPECT_TRUE(controller->errors.isEmpty());
    }
}

// ---- MyTrails ----

TEST_F(RouteWebImporterTest, MyTrailsAsksForTheCentreAndRadiusOfTheBox)
{
    const struct
    {
        QString box;
        QString query;
    } cases[] = {
        {QStringLiteral("8.0,47.0,8.1,47.05"),
         QStringLiteral("apikey=k&latitude=47.025000&longitude=8.050000&radius=7.129050")},
        {QStringLiteral("-366,-188,-366,-188"),
         QStringLiteral("apikey=k&latitude=-188.000000&longitude=-366.000000&radius=0.000000")},
        {QStringLiteral("8.0,47.0,190,47.05"),
         QStringLiteral("apikey=k&latitude=-188.000000&longitude=-366.000000&radius=0.000000")},
    };
    UserDefaultScope key(MyTrailsImporter::APIKeyDefaultsKey, QStringLiteral("k"));
    for (const auto &entry : cases) {
        const auto importer = std::make_shared<MyTrailsImporter>(
            controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, entry.box}}));
        EXPECT_EQ(QUrlQuery(importer->listURL()).toString(QUrl::FullyEncoded), entry.query) << entry.box.toStdString();
    }

    // A centre is not MyTrails' way of searching: no request at all.
    run(std::make_shared<MyTrailsImporter>(
        controller, listContext({{AbstractRouteWebImporter::CenterLocationKey, QStringLiteral("8.5,47.3")},
                                 {AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("8.0,47.0,8.1,47.05")}})));
    runMainLoopFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RouteWebImporterTest, MyTrailsReadsTheTrailsOfItsAnswer)
{
    serve(QStringLiteral("/service_location.php"),
          "<?xml version=\"1.0\"?><myTrails><trail><filePath>trails/42.gpx</filePath><name>Lake</name>"
          "<distanceKms>7.5</distanceKms><lon>8.05</lon><lat>47.02</lat></trail></myTrails>");
    UserDefaultScope domain(MyTrailsImporter::WebDomainDefaultsKey, QStringLiteral("mytrails.test"));
    run(std::make_shared<MyTrailsImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("8.0,47.0,8.1,47.05")}})));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->lists.isEmpty(); }));
    ASSERT_EQ(controller->lists.first().size(), 1);
    const auto item = controller->lists.first().first();
    EXPECT_EQ(item->importer(), QStringLiteral("MyTrailsImporter"));
    EXPECT_EQ(item->identifier(), QStringLiteral("trails/42.gpx"));
    EXPECT_EQ(item->urlString(), base + QStringLiteral("/trails/42.gpx"));
    EXPECT_EQ(item->title(), QStringLiteral("Lake"));
    EXPECT_EQ(item->distance(), 7500);
    EXPECT_EQ(item->geoLocation().lon, 8.05);
    EXPECT_EQ(item->geoLocation().lat, 47.02);
    EXPECT_EQ(item->comment(), QStringLiteral(" (mytrails.test)"));
}

// ---- EveryTrail ----

TEST_F(RouteWebImporterTest, EveryTrailSendsItsAccountOverPlainHttpNever)
{
    platform::setDebugEnabled(true);
    auto secrets = std::make_shared<platform::MemorySecretStore>();
    secrets->writePassword(EveryTrailImporter::APISecretService, QStringLiteral("0123456789abcdef0123456789abcdef"),
                           QStringLiteral("fedcba9876543210"));
    platform::SecretStore::setShared(secrets);
    UserDefaultScope user(EveryTrailImporter::APIUserDefaultsKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    OutputCapture capture;
    run(std::make_shared<EveryTrailImporter>(
        controller, listContext({{AbstractRouteWebImporter::CenterLocationKey, QStringLiteral("8.5,47.3")}})));
    runMainLoopFor(50);
    const QString log = QString::fromUtf8(capture.standardError() + capture.standardOutput());
    platform::SecretStore::setShared(nullptr);

    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("https only"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("0123456789abcdef"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("fedcba9876543210"))) << log.toStdString();
}

TEST_F(RouteWebImporterTest, EveryTrailSearchesOverHttpsAndReadsTheTrips)
{
    LocalHttpServer secure(LocalHttpServer::Security::Tls);
    // The main download manager's sessions take the process's default TLS settings.
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous;
    trusting.setCaCertificates(QSslConfiguration::systemCaCertificates() + QList{secure.caCertificate()});
    QSslConfiguration::setDefaultConfiguration(trusting);
    auto secrets = std::make_shared<platform::MemorySecretStore>();
    secrets->writePassword(EveryTrailImporter::APISecretService, QStringLiteral("0123456789abcdef0123456789abcdef"),
                           QStringLiteral("fedcba9876543210"));
    platform::SecretStore::setShared(secrets);
    UserDefaultScope user(EveryTrailImporter::APIUserDefaultsKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    UserDefaultScope address(EveryTrailImporter::BaseAddressDefaultsKey, secure.address(prefix));
    UserDefaultScope domain(EveryTrailImporter::WebDomainDefaultsKey, QStringLiteral("everytrail.test"));
    LocalHttpServer::Route answer;
    answer.body = "<?xml version=\"1.0\"?><etTripSearchResponse><trips>"
                  "<trip id=\"11\"><name><![CDATA[<b>Old &amp; new</b>]]></name><gpx>" + secure.address(prefix).toUtf8()
                  + "/trip/11.gpx</gpx><date>2023-07-02T08:30:00Z</date><length>5300</length>"
                    "<location lat=\"47.31\" lon=\"8.52\"/><desc>Shade</desc></trip>"
                    "<trip id=\"12\"><name>Undated</name></trip></trips></etTripSearchResponse>";
    secure.setRoute(prefix + QStringLiteral("/api/trip/search"), answer);
    platform::setDebugEnabled(true);
    OutputCapture capture;

    const platform::Date before = platform::Date::now();
    run(std::make_shared<EveryTrailImporter>(
        controller, listContext({{AbstractRouteWebImporter::CenterLocationKey, QStringLiteral("8.5,47.3,400")},
                                 {AbstractRouteWebImporter::TrackTypesKey, QVariantList{9, 26}}})));
    const bool answered = runMainLoopUntil([&] { return !controller->lists.isEmpty(); });
    const QString log = QString::fromUtf8(capture.standardError() + capture.standardOutput());
    platform::SecretStore::setShared(nullptr);
    QSslConfiguration::setDefaultConfiguration(previous);
    ASSERT_TRUE(answered) << log.toStdString();

    ASSERT_EQ(secure.requests().size(), 1);
    EXPECT_EQ(secure.requests().first(),
              prefix + QStringLiteral("/api/trip/search?lat=47.300000&lon=8.500000&proximity=100&limit=50"
                                      "&order=proximity&activities=9,26"));
    EXPECT_FALSE(log.contains(QStringLiteral("0123456789abcdef"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("fedcba9876543210"))) << log.toStdString();

    const auto items = controller->lists.first();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->title(), QStringLiteral("Old & new"));
    EXPECT_EQ(items[0]->identifier(), QStringLiteral("11"));
    EXPECT_EQ(items[0]->urlString(), secure.address(prefix) + QStringLiteral("/trip/11.gpx"));
    EXPECT_EQ(items[0]->distance(), 5300);
    EXPECT_EQ(items[0]->geoLocation().lon, 8.52);
    EXPECT_EQ(items[0]->comment(), QStringLiteral("Shade (everytrail.test)"));
    // Without date the trip is of today; without location it lies at 0/0.
    ASSERT_TRUE(items[1]->date());
    EXPECT_GE(*items[1]->date(), before);
    EXPECT_EQ(items[1]->geoLocation().lon, 0);
    EXPECT_EQ(items[1]->geoLocation().lat, 0);
    EXPECT_EQ(items[1]->comment(), QStringLiteral(" (everytrail.test)"));
}

TEST_F(RouteWebImporterTest, EveryTrailSearchesOnlyAroundACentre)
{
    run(std::make_shared<EveryTrailImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")}})));
    runMainLoopFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_EQ(controller->finalized.size(), 1);
    EXPECT_TRUE(controller->lists.isEmpty());
}

// ---- Route downloads ----

TEST_F(RouteWebImporterTest, RouteDownloadsReportWhatEachPortalReports)
{
    enum class Answer { Missing, NotXML, NoRoute, Route };
    const struct
    {
        const char *name;
        QString importer;
        Answer answer;
        QString reason; // empty: nothing shown
        bool underlying;
        bool route;
    } cases[] = {
        {"GPSies missing", QStringLiteral("GPSiesImporter"), Answer::Missing, QStringLiteral("failed to load route"), true, false},
        {"GPSies not XML", QStringLiteral("GPSiesImporter"), Answer::NotXML, QStringLiteral("failed to decode route"), true, false},
        {"GPSies no route", QStringLiteral("GPSiesImporter"), Answer::NoRoute, QString(), false, false},
        {"GPSies route", QStringLiteral("GPSiesImporter"), Answer::Route, QString(), false, true},
        {"EveryTrail missing", QStringLiteral("EveryTrailImporter"), Answer::Missing, QStringLiteral("failed to load route"), true, false},
        {"EveryTrail not XML", QStringLiteral("EveryTrailImporter"), Answer::NotXML, QStringLiteral("failed to decode route"), false, false},
        {"EveryTrail no route", QStringLiteral("EveryTrailImporter"), Answer::NoRoute, QStringLiteral("failed to decode route"), false, false},
        {"EveryTrail route", QStringLiteral("EveryTrailImporter"), Answer::Route, QString(), false, true},
        {"MyTrails not XML", QStringLiteral("MyTrailsImporter"), Answer::NotXML, QStringLiteral("failed to decode route"), false, false},
        {"MyTrails no route", QStringLiteral("MyTrailsImporter"), Answer::NoRoute, QString(), false, false},
        {"MyTrails route", QStringLiteral("MyTrailsImporter"), Answer::Route, QString(), false, true},
        {"Wikiloc missing", QStringLiteral("WikiLocImporter"), Answer::Missing, QString(), false, false},
        {"Wikiloc not XML", QStringLiteral("WikiLocImporter"), Answer::NotXML, QString(), false, false},
        {"Wikiloc route", QStringLiteral("WikiLocImporter"), Answer::Route, QString(), false, true},
    };
    int number = 0;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const bool kml = entry.importer == QLatin1String("GPSiesImporter") || entry.importer == QLatin1String("WikiLocImporter");
        const QString path = QStringLiteral("/route%1").arg(++number);
        switch (entry.answer) {
        case Answer::Missing:
            serve(path, "gone", 404);
            break;
        case Answer::NotXML:
            serve(path, "<html><body>not a route");
            break;
        case Answer::NoRoute:
            serve(path, kml ? kmlWithoutRoute() : gpxWithoutRoute());
            break;
        case Answer::Route:
            serve(path, kml ? kmlRoute() : gpxRoute());
            break;
        }
        controller->errors.clear();
        controller->routes.clear();
        const QString url = base + path;
        run(AbstractRouteWebImporter::importerWithClassName(entry.importer, controller, routeContext(url)));
        settle(number);
        // The answer is read on the main queue and handed over on a later turn of it: on a busy
        // machine after the settling pause.
        const qsizetype expected = (entry.reason.isEmpty() ? 0 : 1) + (entry.route ? 1 : 0);
        EXPECT_TRUE(runMainLoopUntil([&] { return controller->errors.size() + controller->routes.size() >= expected; }));

        if (entry.reason.isEmpty()) {
            EXPECT_TRUE(controller->errors.isEmpty());
        } else {
            ASSERT_EQ(controller->errors.size(), 1);
            EXPECT_EQ(controller->errors.first().localizedDescription(), entry.reason + QStringLiteral(" from url\n") + url);
            EXPECT_EQ(!controller->errors.first().underlyingError().isNull(), entry.underlying);
        }
        if (entry.route) {
            ASSERT_EQ(controller->routes.size(), 1);
            EXPECT_EQ(controller->routes.first()->urlString(), url);
            EXPECT_TRUE(controller->routes.first()->route());
        } else {
            EXPECT_TRUE(controller->routes.isEmpty());
        }
    }
}

TEST_F(RouteWebImporterTest, OnlyWebAddressesAreDownloaded)
{
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/route.gpx"),
                               QStringLiteral("route.gpx")}) {
        run(std::make_shared<EveryTrailImporter>(controller, routeContext(url)));
    }
    runMainLoopFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(controller->errors.isEmpty());
    EXPECT_TRUE(controller->routes.isEmpty());
    EXPECT_EQ(controller->finalized.size(), 3);
}

// ---- Wikiloc ----

TEST_F(RouteWebImporterTest, WikilocReadsTheSearchPageWithinTheDistanceLimits)
{
    serve(QStringLiteral("/wikiloc/find.do"),
          "var trails = [{\"id\":101,\"name\":\"Hill Loop\",\"distance\":12.5,\"lon\":7.2,\"lat\":46.95},\n"
          "{\"id\":102,\"name\":\"Yard\",\"distance\":0.08,\"lon\":7.3,\"lat\":46.96},\n"
          "{\"id\":103,\"name\":\"Traverse\",\"distance\":30,\"lon\":7.4,\"lat\":46.97}];\n");
    UserDefaultScope domain(WikiLocImporter::WebDomainDefaultsKey, QStringLiteral("wikiloc.test"));
    run(std::make_shared<WikiLocImporter>(
        controller, listContext({{AbstractRouteWebImporter::BoundingBoxKey, QStringLiteral("7.1,46.9,7.5,47.1")},
                                 {AbstractRouteWebImporter::TrackDistanceLowerLimitKey, 4000},
                                 {AbstractRouteWebImporter::TrackDistanceUpperLimitKey, 25000}})));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->lists.isEmpty(); }));

    EXPECT_EQ(onlyQuery(QStringLiteral("/wikiloc/find.do")),
              QStringLiteral("from=0&to=50&sw=46.900000%2C7.100000&ne=47.100000%2C7.500000&popular=0"));
    const auto items = controller->lists.first();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->importer(), QStringLiteral("WikiLocImporter"));
    EXPECT_EQ(items[0]->identifier(), QStringLiteral("101"));
    EXPECT_EQ(items[0]->title(), QStringLiteral("Hill Loop "));
    EXPECT_EQ(items[0]->distance(), 12500);
    EXPECT_EQ(items[0]->geoLocation().lon, 7.2);
    EXPECT_EQ(items[0]->geoLocation().lat, 46.95);
    EXPECT_EQ(items[0]->urlString(), base + QStringLiteral("/wikiloc/downloadToFile.do?event=download&format=kml&id=101"));
    EXPECT_EQ(items[0]->comment(), QStringLiteral(" (wikiloc.test)"));
    EXPECT_TRUE(controller->errors.isEmpty());
}

TEST_F(RouteWebImporterTest, WikilocTellsPagesWithoutUsableEntriesApartFromFilteredOnes)
{
    const struct
    {
        const char *name;
        QByteArray page;
        int status;
        bool limits;
        bool list;
        QString reason;
    } cases[] = {
        {"too short", "[{\"id\":7,\"name\":\"Yard\",\"distance\":0.08,\"lon\":7.3,\"lat\":46.9}]", 200, false, false,
         QStringLiteral("failed to any header from url\n")},
        {"no name", "[{\"id\":7,\"distance\":5,\"lon\":7.3,\"lat\":46.9}]", 200, false, false,
         QStringLiteral("failed to any header from url\n")},
        {"no entries", "<html>nothing here</html>", 200, false, false, QStringLiteral("failed to any header from url\n")},
        {"all filtered", "[{\"id\":8,\"name\":\"Far\",\"distance\":30,\"lon\":7.3,\"lat\":46.9}]", 200, true, true,
         QString()},
        {"not found", "gone", 404, false, false, QStringLiteral("failed to load header from url\n")},
        {"not UTF-8", "[{\"id\":9,\"name\":\"M\xfchle\",\"distance\":5}]", 200, false, false, QString()},
    };
    int number = 0;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        controller->lists.clear();
        controller->errors.clear();
        // A box of its own for each case, so that no answer is folded into another's.
        const QString box = QStringLiteral("7.1,46.9,7.5,%1").arg(47 + ++number);
        serve(QStringLiteral("/wikiloc/find.do"), entry.page, entry.status);
        QVariantMap values{{AbstractRouteWebImporter::BoundingBoxKey, box}};
        if (entry.limits) {
            values.insert(AbstractRouteWebImporter::TrackDistanceLowerLimitKey, 4000);
            values.insert(AbstractRouteWebImporter::TrackDistanceUpperLimitKey, 25000);
        }
        const auto importer = std::make_shared<WikiLocImporter>(controller, listContext(values));
        run(importer);
        settle(number);
        EXPECT_EQ(controller->lists.size(), entry.list ? 1 : 0);
        if (entry.list) {
            EXPECT_TRUE(controller->lists.first().isEmpty());
        }
        if (entry.reason.isEmpty()) {
            EXPECT_TRUE(controller->errors.isEmpty());
        } else {
            ASSERT_EQ(controller->errors.size(), 1);
            EXPECT_EQ(controller->errors.first().localizedDescription(), entry.reason + importer->listURL().toString());
        }
    }
}

TEST_F(RouteWebImporterTest, WikilocScansWithSeparatorsOfItsOwn)
{
    bool filtered = false;
    const auto items = WikiLocImporter(controller, HVCache::cache())
                           .itemsOfPage(QStringLiteral("{\"id\":5,\"name\":\"Ridge\",\"distance\":2,\"lon\":7,\"lat\":46}"),
                                        0, 1e9, &filtered);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->title(), QStringLiteral("Ridge "));

    // A reader of the usual "key = value ;" lines on this thread still reads its file.
    platform::Scanner scanner(QStringLiteral("Version = 106 ;\nDate = 2024 ;\n"));
    EXPECT_EQ(MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Version")), QStringLiteral("106"));
    EXPECT_EQ(MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Date")), QStringLiteral("2024"));
}

TEST_F(RouteWebImporterTest, AWikilocRouteTakesTheShortDescriptionAsComment)
{
    serve(QStringLiteral("/wikiloc/downloadToFile.do"),
          kmlRoute("<table><tr><td colspan=\"2\"></td></tr><tr><td colspan=\"2\">Lovely ridge walk</td></tr>"
                   "<tr><td colspan=\"2\">Later text</td></tr></table>"));
    UserDefaultScope domain(WikiLocImporter::WebDomainDefaultsKey, QStringLiteral("wikiloc.test"));
    const QString url = base + QStringLiteral("/wikiloc/downloadToFile.do?event=download&format=kml&id=101");
    run(std::make_shared<WikiLocImporter>(controller, routeContext(url)));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->routes.isEmpty(); }));
    EXPECT_EQ(controller->routes.first()->comment(), QStringLiteral("Lovely ridge walk (wikiloc.test)"));
    EXPECT_EQ(controller->routes.first()->urlString(), url);
    EXPECT_EQ(WikiLocImporter::shortDescription(QStringLiteral("<p>no cells</p>")), QString());
}
