// A foot route found over OpenStreetMap roads in the running application: the on-device road
// router, switched on as a host of the routing layer does, reads its roads from an Overpass
// stand-in on the test's server, and the routing-service editor lays the route out between two
// clicks on the map.

#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"

#include "OSMGridCity.h"
#include "OSMOverpassStub.h"

#include "GeoFindRouteGraphHopper.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteService.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoSRTMService.h"
#include "GeoViewPackage/MapView.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "OSMGeoFindRouteService.h"
#include "OSMJSONImporter.h"
#include "OSMRoutingModel.h"
#include "OSMTileSerializer.h"
#include "ShotSupport.h"
#include "SidePanels/MRRoutingServiceController.h"
#include "SidePanels/RouteEditorSwitchPane.h"
#include "TNDocument.h"
#include "TNRoutingFetchRouteController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace RoadRouteWindowTestsFile {

using namespace windowsuite;

// The city's streets: row r runs east along latitude 48.1 + r / 1000, column c north along
// longitude 11.5 + c / 1000 (the grid-city script's layout), every one a footway.
constexpr int Rows = 30;
constexpr int Columns = 30;
constexpr double Origin[2] = {48.1, 11.5};
constexpr double Step = 0.001;
constexpr double MetresPerDegree = 111320.0;

// Metres from the point to the nearest street of the city (infinite outside it).
double metresOffStreets(double latitude, double longitude)
{
    const double row = (latitude - Origin[0]) / Step;
    const double column = (longitude - Origin[1]) / Step;
    if (row < -0.01 || row > Rows - 0.99 || column < -0.01 || column > Columns - 0.99)
        return INFINITY;
    const double toRow = std::abs(row - std::round(row)) * Step * MetresPerDegree;
    const double toColumn =
        std::abs(column - std::round(column)) * Step * MetresPerDegree * std::cos(latitude * std::numbers::pi / 180.0);
    return std::min(toRow, toColumn);
}

double rowLatitude(double latitude)
{
    return Origin[0] + std::round((latitude - Origin[0]) / Step) * Step;
}

class RoadRouteWindowTest : public WindowSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        cityOSM = QDir(folder->path()).filePath(QStringLiteral("uniform.osm"));
        QByteArray output;
        ASSERT_EQ(osmtest::runTool(QStringLiteral("/usr/bin/python3"),
                                   {moraveltest::sourcePath(QStringLiteral("tests/data/osm/make_grid_city.py")), cityOSM,
                                    QStringLiteral("--rows"), QString::number(Rows), QStringLiteral("--columns"),
                                    QString::number(Columns), QStringLiteral("--uniform")},
                                   &output),
                  0)
            << output.constData();
        // The elevation tile of the city: the road router asks the heights of the roads it loads.
        ASSERT_EQ(osmtest::runTool(QStringLiteral("/usr/bin/python3"),
                                   {moraveltest::sourcePath(QStringLiteral("tests/HVKitGeo/GeoSource/SRTM/srtm_fixture.py")),
                                    QStringLiteral("tiles"), folder->path(), QStringLiteral("N48E011")},
                                   &output),
                  0)
            << output.constData();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        stub = std::make_unique<osmtest::OverpassStub>(cityOSM.chopped(4) + QStringLiteral(".overpass.json"));
        ASSERT_GT(stub->nodeCount(), 0);
        stub->install(server);
        QFile elevation(QDir(folder->path()).filePath(QStringLiteral("N48E011.hgt.zip")));
        ASSERT_TRUE(elevation.open(QIODevice::ReadOnly));
        LocalHttpServer::Route heights;
        heights.body = elevation.readAll();
        heights.headers = {{"Content-Type", "application/zip"}};
        server.setRoute(QStringLiteral("/srtm/version2_1/SRTM3/Eurasia/N48E011.hgt.zip"), heights);
        clearRoadTiles();
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QString()), OSMJSONImporter::BaseAddressKey);
        // Should a leg reach the web routing service, it gets no answer from the test's server
        // (and nothing leaves the machine).
        defaults.setObject(server.address(QStringLiteral("/graphhopper")), GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.setObject(server.address(QString()), GeoSRTMService::BaseAddressKey);
        defaults.setInteger(MRRoutingServiceController::FootProfile, MRRoutingServiceController::ProfileTypeDefaultsKey);
        defaults.removeObjectForKey(RouteEditorSwitchPane::DefaultPanelIndexKey);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(waitUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        GeoFindRouteService::sharedInstance()->flush();

        // The host of the routing layer: road routing on, and a fetch controller over the track
        // network's model installs the road router into the shared route finder.
        const auto network = running().controller->trackNetworkDocument();
        ASSERT_NE(network, nullptr);
        fetchController = TNRoutingFetchRouteController::create(network->modelManager());
        ASSERT_NE(fetchController, nullptr);
        TNRoutingFetchRouteController::setOSMRoutingEnabled(true);
        fetchController->ensureInstalledRoutingServices();
        roadRouter = std::dynamic_pointer_cast<OSMGeoFindRouteService>(
            GeoFindRouteService::sharedInstance()->serviceWithIdentifier(OSMGeoFindRouteService::classIdentifier()));
        ASSERT_NE(roadRouter, nullptr);
    }

    void TearDown() override
    {
        if (pane && !pane->isClosed())
            pane->close();
        pane.reset();
        HVDownloadManager3::mainManager()->cancel();
        // Road routing off again, with no search left running and no road of the city kept in
        // memory, in the route cache or in the tile cache: the tests that follow start clean.
        TNRoutingFetchRouteController::setOSMRoutingEnabled(false);
        if (fetchController)
            fetchController->dispose();
        if (roadRouter) {
            roadRouter->cancelAllOperations();
            const auto model = roadRouter->model();
            model->dispatchQueue()->synchronouslyRead([&] {
                model->reset();
                return true;
            });
        }
        GeoFindRouteService::sharedInstance()->flush();
        clearRoadTiles();
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObjectForKey(OSMJSONImporter::BaseAddressKey);
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.removeObjectForKey(GeoSRTMService::BaseAddressKey);
        defaults.removeObjectForKey(MRRoutingServiceController::ProfileTypeDefaultsKey);
        platform::NetworkReachability::endSimulation();
        WindowSuiteTest::TearDown();
        defaults.removeObjectForKey(RouteEditorSwitchPane::DefaultPanelIndexKey);
    }

    static void clearRoadTiles() { QDir(OSMTileSerializer::applicationCachesDirectoryURL().toLocalFile()).removeRecursively(); }

    // The point of the map view over the place.
    static QPoint pointAt(MapView *map, double latitude, double longitude)
    {
        GeoPoint place = HVZeroGeoPoint;
        place.lat = latitude;
        place.lon = longitude;
        return mapPointForPlace(map, place);
    }

    static QTemporaryDir *folder;
    static QString cityOSM;
    LocalHttpServer server;
    std::unique_ptr<osmtest::OverpassStub> stub;
    std::shared_ptr<TNRoutingFetchRouteController> fetchController;
    std::shared_ptr<OSMGeoFindRouteService> roadRouter;
    std::shared_ptr<RouteEditorSwitchPane> pane;
};
QTemporaryDir *RoadRouteWindowTest::folder = nullptr;
QString RoadRouteWindowTest::cityOSM;

} // namespace RoadRouteWindowTestsFile

using namespace RoadRouteWindowTestsFile;

// The user opens the route editor from the routes browser and clicks two places beside streets of
// the city: the route runs along the streets, around the blocks, and is as long as the walk on
// them, not as the straight line; Import puts it into the document.
TEST_F(RoadRouteWindowTest, TwoClicksBesideStreetsFindAFootRouteAlongThem)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);

    pane = openNewRouteEditor(document);
    ASSERT_NE(pane, nullptr);
    MRRoutingServiceController *editor = pane->worldController();

    // The map shows the south-west of the city, about two by three kilometres.
    GeoPoint southWest = HVZeroGeoPoint;
    southWest.lat = Origin[0] + 2 * Step;
    southWest.lon = Origin[1] + 2 * Step;
    GeoPoint northEast = HVZeroGeoPoint;
    northEast.lat = Origin[0] + 23 * Step;
    northEast.lon = Origin[1] + 25 * Step;
    const GeoRect shown = HVMakeGeoRectWithGeoPoints(southWest, northEast);
    map->setZoomLevel(map->zoomLevelForGeoRect(shown));
    map->setCenterCoordinate({(southWest.lat + northEast.lat) / 2, (southWest.lon + northEast.lon) / 2}, false);
    // The points below are where the user sees the streets: once the route editor has slid in
    // and the window's layout and the map's deferred updates have run.
    ASSERT_TRUE(waitUntil([&] { return panesSettled(document); }));
    ASSERT_TRUE(drainMainQueues());
    ASSERT_NEAR(map->centerCoordinate().latitude, (southWest.lat + northEast.lat) / 2, 1e-4);

    // A few metres north of row 5 between columns 5 and 6, and south of row 20 between columns
    // 21 and 22: the nearest street of each is its row.
    const QPoint start = pointAt(map, Origin[0] + 5 * Step + 0.00004, Origin[1] + 5.4 * Step);
    const QPoint end = pointAt(map, Origin[0] + 20 * Step - 0.00004, Origin[1] + 21.6 * Step);
    ASSERT_TRUE(map->rect().contains(start)) << start.x() << "," << start.y();
    ASSERT_TRUE(map->rect().contains(end)) << end.x() << "," << end.y();
    clickMap(document, start);
    clickMap(document, end);
    ASSERT_EQ(editor->transitLocations().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !editor->isBusy() && !editor->layoutRoute()->isEmpty(); }, 60000))
        << (editor->routingRequest() ? editor->routingRequest()->error().description().toStdString() : "");
    EXPECT_EQ(document->map().previewRoute(), editor->layoutRoute());

    // The road data came from the Overpass stand-in, and the web service was never asked.
    EXPECT_FALSE(stub->queries().isEmpty());
    EXPECT_TRUE(server.requests().filter(QStringLiteral("/graphhopper")).isEmpty());

    // Where the user clicked, and where those places meet their streets.
    const GeoPoint from = editor->transitLocations().first()->geoPosition();
    const GeoPoint to = editor->transitLocations().last()->geoPosition();
    ASSERT_LT(metresOffStreets(from.lat, from.lon), 20.0);
    ASSERT_LT(metresOffStreets(to.lat, to.lon), 20.0);
    const CLLocationCoordinate2D fromOnStreet{rowLatitude(from.lat), from.lon};
    const CLLocationCoordinate2D toOnStreet{rowLatitude(to.lat), to.lon};

    // Every point of the course lies on a street, from the first place to the second.
    const MRTrack::TrackPoints points = editor->layoutRoute()->arrangedTrackPoints();
    ASSERT_GE(points.size(), 3);
    for (const auto &point : points)
        EXPECT_LT(metresOffStreets(point->latitude(), point->longitude()), 1.0)
            << point->latitude() << ", " << point->longitude();
    EXPECT_LT(GeoLocationCoordinate2DDistance({points.first()->latitude(), points.first()->longitude()}, fromOnStreet), 1.0);
    EXPECT_LT(GeoLocationCoordinate2DDistance({points.last()->latitude(), points.last()->longitude()}, toOnStreet), 1.0);

    // Its length is the walk around the blocks: north along a column, east along a row (the
    // grid's shortest), well beyond the straight line.
    const CLLocationCoordinate2D corner{toOnStreet.latitude, fromOnStreet.longitude};
    const double walk =
        GeoLocationCoordinate2DDistance(fromOnStreet, corner) + GeoLocationCoordinate2DDistance(corner, toOnStreet);
    const double straight = GeoLocationCoordinate2DDistance(fromOnStreet, toOnStreet);
    const double length = editor->layoutRoute()->distance();
    EXPECT_NEAR(length, walk, walk * 0.01) << "straight line " << straight;
    EXPECT_GT(length, straight * 1.3);

    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("road-route"));

    QTest::mouseClick(editor->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->isClosed(); }));
    const auto routes = document->modelController()->routes();
    ASSERT_EQ(routes.size(), 1);
    EXPECT_NEAR(routes.first()->distance(), walk, walk * 0.01);
}
