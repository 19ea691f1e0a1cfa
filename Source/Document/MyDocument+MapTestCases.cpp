// The route document's developer test cases of the map view, the geo helpers and the services
// the map relies on. They run through the runner (MyDocument+TestRunner.cpp) on the document
// that receives them.

#include "MyDocument.h"

#include "HVGeoStringParsing.h"
#include "MRTestCaseSupport.h"

#include "Converter/OpenStreetMapServer.h"
#include "GeoViewPackage/MapView.h"
#include "HVTaskQueue.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"


// Pairs each test's name with its method. The names matter beyond display: testIdleQueue reaches
// its check points by exactly these strings, so a renamed method needs its entry and the queued
// name changed together.
QList<MyDocument::TestCase> MyDocument::mapAndServicesTestCases()
{
    return {
        {QStringLiteral("testTileCoordinates"), &MyDocument::testTileCoordinates},
        {QStringLiteral("testMapViewZoom"), &MyDocument::testMapViewZoom},
        {QStringLiteral("testDeepMapFetch"), &MyDocument::testDeepMapFetch},
        {QStringLiteral("testBruteAnimateAlongRoute"), &MyDocument::testBruteAnimateAlongRoute},
        {QStringLiteral("testIdleQueue"), &MyDocument::testIdleQueue},
        {QStringLiteral("testIdleQueue_CheckPoint_A"), &MyDocument::testIdleQueue_CheckPoint_A},
        {QStringLiteral("testIdleQueue_CheckPoint_C"), &MyDocument::testIdleQueue_CheckPoint_C},
        {QStringLiteral("testIdleQueue_Background_B"), &MyDocument::testIdleQueue_Background_B},
        {QStringLiteral("testGeoRectCoversGeoRect"), &MyDocument::testGeoRectCoversGeoRect},
        {QStringLiteral("testGeoExtend"), &MyDocument::testGeoExtend},
        {QStringLiteral("testTrace"), &MyDocument::testTrace},
        {QStringLiteral("testUnitTestMethod"), &MyDocument::testUnitTestMethod},
        {QStringLiteral("testUploadTrack"), &MyDocument::testUploadTrack},
        {QStringLiteral("testWMSService"), &MyDocument::testWMSService},
    };
}

void MyDocument::testTileCoordinates()
{
    const GeoPoint point = HVGeoPointFromWGS84String(QStringLiteral("-5.4203,50.19849"));
    const QString reference = OpenStreetMapServer::sharedServer()->imageReferenceStringForGeoPoint(point, 2);
    // A null reference is logged as "(null)", which tells it apart from an empty string in the
    // log.
    platform::systemLog(reference.isNull() ? QStringLiteral("(null)") : reference);
}

void MyDocument::testMapViewZoom()
{
    MapView *view = mapView();
    if (!view)
        return;
    // Each step starts from the level the view reports, not from a counted one. From level 5 a
    // round goes up to 8 and back to 5, so the view ends where it began unless it refuses a step
    // at its limits. Ten rounds make 60 changes.
    for (int round = 0; round < 10; ++round) {
        for (int step = 0; step < 3; ++step)
            view->setZoomLevel(view->zoomLevel() + 1);
        for (int step = 0; step < 3; ++step)
            view->setZoomLevel(view->zoomLevel() - 1);
    }
}

void MyDocument::testDeepMapFetch()
{
    if (MapView *view = mapView())
        view->reloadBackgoundMapsForAllZoomLevels();
}

void MyDocument::testBruteAnimateAlongRoute()
{
    MapView *view = mapView();
    const std::shared_ptr<MRRoute> route = activeRouteFromTrackContainer();
    if (!view || !route)
        return;
    const std::shared_ptr<MRTrack> track = route->track();
    if (!track)
        return;
    // Visits every track point in a single call, without returning to the event loop in between,
    // so a long track keeps the application busy until the last point. Without a view, an active
    // route or a track the test ends silently.
    for (const std::shared_ptr<MRTrackPoint> &point : track->trackPoints()) {
        view->setCenterGeoPoint(point->geoPosition());
        view->updateBackgroundMap(true);
    }
}

void MyDocument::testIdleQueue()
{
    // The check points are reached as operations of the document by name; the table makes sure
    // every test case is one.
    testCases();
    const std::shared_ptr<HVTaskQueue> &queue = HVTaskQueue::defaultMainQueue();
    const std::shared_ptr<platform::Object> self = shared_from_this();
    // C is queued twice with A in between, so the log shows how the queue treats a repeated
    // operation and in which order it runs them. The shared pointer passed along is the object the
    // names are looked up on.
    queue->performSelector(QStringLiteral("testIdleQueue_CheckPoint_C"), self, QVariant());
    queue->performSelector(QStringLiteral("testIdleQueue_CheckPoint_A"), self, QVariant());
    queue->performSelector(QStringLiteral("testIdleQueue_CheckPoint_C"), self, QVariant());
}

void MyDocument::testIdleQueue_CheckPoint_A()
{
    platform::systemLog(QStringLiteral("CheckPoint A"));
}

void MyDocument::testIdleQueue_CheckPoint_C()
{
    platform::systemLog(QStringLiteral("CheckPoint C"));
}

void MyDocument::testIdleQueue_Background_B()
{
    platform::systemLog(QStringLiteral("did start Background B"));
    const platform::Date start = platform::Date::now();
    // Spins for five seconds without sleeping or handling events, which keeps its thread fully
    // occupied. testIdleQueue does not queue this one; it is reached through the table.
    while (platform::Date::now().timeIntervalSinceDate(start) < 5.0) {
    }
    platform::systemLog(QStringLiteral("did finish Background B"));
}

void MyDocument::testGeoRectCoversGeoRect()
{
    const GeoRect outer = HVGeoRectFromString(
        QStringLiteral("8.5418701171875,50.236663818359375,8.5693359375,50.240177154541016"));
    const GeoRect inner = HVGeoRectFromString(
        QStringLiteral("8.5418699999999994,50.236663999999998,8.5473630000000007,50.240177000000003"));
    Q_UNUSED(outer);
    Q_UNUSED(inner);
}

void MyDocument::testGeoExtend()
{
    const auto logDistances = [](double first, double second) {
        platform::systemLog(QString::asprintf("%f, %f", first, second));
    };
    const GeoPoint p = HVGeoPointFromWGS84String(QStringLiteral("8.652670,50.17050,0,de.HE.F.ABNord"));
    GeoPoint q = p;
    // At a latitude of 50.17 degrees both offsets come to about 5 km: 0.0701 degrees of longitude
    // are about 7.8 km times the cosine, 0.64, and 0.0449 degrees of latitude are about 5 km
    // anywhere. The two logged distances should therefore nearly agree.
    q.lon += 0.0701355761762245;
    GeoPoint r = p;
    r.lat += 0.044917968239479196;
    logDistances(GeoUtils::distanceBetweenGeoPoint(p, q), GeoUtils::distanceBetweenGeoPoint(p, r));

    GeoRect rect = HVZeroGeoRect;
    // The margins are half of the offsets above, taken to both sides of p, so this rectangle is
    // again about 5 km wide and high, with p at its centre.
    rect.botLeft.lon = p.lon - 0.03506778808811225;
    rect.botLeft.lat = p.lat - 0.022458984119739598;
    rect.topRight.lon = p.lon + 0.03506778808811225;
    rect.topRight.lat = p.lat + 0.022458984119739598;
    const auto logCorners = [&logDistances](const GeoRect &geoRect) {
        const GeoPoint corner0 = GeoUtils::cornerPointForGeoRect(geoRect, 0);
        logDistances(GeoUtils::distanceBetweenGeoPoint(corner0, GeoUtils::cornerPointForGeoRect(geoRect, 3)),
                     GeoUtils::distanceBetweenGeoPoint(corner0, GeoUtils::cornerPointForGeoRect(geoRect, 1)));
    };
    logCorners(rect);

    // Starts from a rectangle without extent, both corners on p, and lets supplementGeoRect
    // enlarge it by size. Its logged distances can be compared with those of the rectangle built
    // by hand above. An invalid point falls back to the zero rectangle.
    const GeoRect pointRect = HVIsValidGeoPoint(p) ? GeoRect{p, p} : HVZeroGeoRect;
    logCorners(GeoUtils::supplementGeoRect(pointRect, CGSizeMake(5000, 5000)));
}

void MyDocument::testTrace()
{
    MRTestTraceMarker();
    // Formats a number into the message, so the trace should carry "parameter:5".
    HVTrace(QStringLiteral("parameter:%1").arg(5));
}
