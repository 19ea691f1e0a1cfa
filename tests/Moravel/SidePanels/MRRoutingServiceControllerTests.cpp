/*
 * Drives the routing panel from simulated map clicks and drags to the imported route, against a
 * local HTTP server that plays the routing service. A click adds a location; from the second one
 * on, the panel sends a request, and its answer arrives only while the main loop runs, so tests
 * call answered() before they look at the route. The answers are canned and do not depend on where
 * the click was, which is why the tests count track points. Server address, key and profile travel
 * through the process-wide user defaults, which the fixture sets before a panel opens and removes
 * afterwards. The import tests add a small road network and check how the finished route is merged
 * into it.
 */
#include "RouteEditorTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "SidePanels/MRRoutingServiceController.h"

#include "GeoFindRouteGraphHopper.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteService.h"
#include "GeoPolylineDecoder.h"
#include "HVUsageStatistic.h"
#include "LocalHttpServer.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MergeNetworkGenerator.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace MRRoutingServiceControllerTestsFile {

using namespace routeeditortest;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using mergegen::Metres;
using TrackPointPtr = MRAbstractRouteEditorPanelController::TrackPointPtr;

const QString TestKey = QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0");
const mergegen::Plane routingPlane{8.5, 47.3};

// An answer of the routing service: a path through the positions (metres on the routingPlane).
QByteArray routeAnswer(const QList<Metres> &positions)
{
    // The encoder reads its points through an index callback, so the positions are first turned
    // into geographic points, with elevation 0. The result sits at paths[0].points of the JSON
    // answer.
    QList<GeoPolylineElement> points;
    for (const Metres &position : positions) {
        const GeoPoint point = routingPlane.at(position);
        points.append({point.lat, point.lon, 0});
    }
    const QString polyline = GeoPolylineDecoder().encodePolylineWithElevation(
        false, points.size(), [&](qsizetype index) { return points.at(index); });
    const QJsonObject path{{QStringLiteral("points"), polyline}};
    return QJsonDocument(QJsonObject{{QStringLiteral("paths"), QJsonArray{path}}}).toJson(QJsonDocument::Compact);
}

// The content type is set for error bodies as well, so a failing status differs from a good answer
// in status and body alone.
LocalHttpServer::Route jsonRoute(const QByteArray &body, int status = 200)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = {{"Content-Type", "application/json"}};
    return route;
}

// The panel with a count of the answers it applied.
class CountingRoutingService : public MRRoutingServiceController
{
public:
    using MRRoutingServiceController::MRRoutingServiceController;

    // The request is recorded before the base class handles it, so the count also rises for an
    // answer that turns out to be an error. It can therefore grow while the panel is still
    // working, and answered() checks isBusy() as well.
    void decodeRoutingrequestResult(const std::shared_ptr<GeoFindRouteRequest> &request) override
    {
        decoded.append(request);
        MRRoutingServiceController::decodeRoutingrequestResult(request);
    }

    // In order of arrival. Holding the requests keeps them alive, so a test can compare them by
    // pointer with one it fetched earlier.
    QList<std::shared_ptr<GeoFindRouteRequest>> decoded;
};

// The routing service on the local server, under a path of the test's own so that no answer
// kept by a cache for another test can match; the panel open on the document's map.
class RoutingServiceTest : public ::testing::Test, public EditorDocumentFixture
{
public:
    void SetUp() override
    {
        // Static, so the number goes on counting over the tests of the process, those of derived
        // fixtures included: the first prefix is /routing1, the next /routing2.
        static int testNumber = 0;
        prefix = QStringLiteral("/routing%1").arg(++testNumber);
        ASSERT_TRUE(networkReachable());
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(prefix), GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.setObject(TestKey, GeoFindRouteGraphHopper::APIKeyDefaultsKey);
        defaults.setInteger(0, MRRoutingServiceController::ProfileTypeDefaultsKey);
        // The service is a shared instance that outlives the fixture, so it is flushed here, once
        // the address and key of this test are in place.
        GeoFindRouteService::sharedInstance()->flush();
        // The places 400 m apart lie far apart on the screen.
        centerMap(routingPlane.at(400, 0));
        server.setRoute(prefix + QStringLiteral("/api/1/info"), jsonRoute("{\"features\":{}}"));
        // The default answer has three points. Tests rely on that number: one fetched stretch
        // gives a routePointCount() of 3, two give 6.
        serveRoute({{0, 0}, {100, 0}, {200, 10}});
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed before a panel was opened, and after tests that
        // closed the panel themselves, so both cases are checked.
        if (panel && !panel->isClosed())
            panel->close();
        panel.reset();
        auto &defaults = platform::UserDefaults::standard();
        // The defaults belong to the process and would otherwise carry this server's address over
        // to tests that run later.
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::APIKeyDefaultsKey);
        defaults.removeObjectForKey(MRRoutingServiceController::ProfileTypeDefaultsKey);
    }

    void open()
    {
        // Replaces the panel of an earlier call, so the list of decoded requests starts empty and
        // answered() counts from 1 again. A test that opens repeatedly closes the old panel first.
        panel = std::make_shared<CountingRoutingService>(document.get());
        panel->open(nullptr);
    }
    void serveRoute(const QList<Metres> &positions, int status = 200)
    {
        // Requests made from now on get this answer; calling it again in mid-test changes what the
        // next stretch receives. With a status other than 200 the positions are ignored and an
        // error message is sent instead.
        server.setRoute(prefix + QStringLiteral("/api/1/route"),
                        jsonRoute(status == 200 ? routeAnswer(positions) : QByteArray("{\"message\":\"no way\"}"), status));
    }
    QStringList routeRequests() const
    {
        // The server sees the info request too. Matching up to the question mark keeps the route
        // requests alone, in the order the server lists them and with their queries, which
        // vehicleOf() and the drag test take apart.
        QStringList found;
        for (const QString &target : server.requests()) {
            if (target.startsWith(prefix + QStringLiteral("/api/1/route?")))
                found.append(target);
        }
        return found;
    }
    static QString vehicleOf(const QString &target)
    {
        return QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("vehicle"));
    }

    // A click is one user event: its undo steps form one group.
    void click(const GeoPoint &location)
    {
        // The panel is called directly as the map's delegate, so no window event is involved and a
        // click works for places outside the visible map too.
        panel->mapViewDidMouseDown(&map, MapViewTouch::mapViewTouchWithLocation(location, nullptr));
        endStep();
    }
    void endStep()
    {
        // A click that registered nothing may leave no group open, and then there is nothing to
        // end.
        if (undoManager()->groupingLevel() > 0)
            undoManager()->endUndoGrouping();
    }
    void click(double east, double north) { click(routingPlane.at(east, north)); }
    // Waits until the panel has applied that many answers and is idle again.
    bool answered(qsizetype count)
    {
        // The count is the total since open(), not since the last wait: after answered(1),
        // answered(2) waits for one more. The result is false when 15 seconds pass first, so
        // callers assert it before reading the route.
        return runMainLoopUntil([&] { return panel->decoded.size() >= count && !panel->isBusy(); }, 15000);
    }
    QList<std::shared_ptr<MapMarker>> pins() const
    {
        // Keeps the order of the map's markers. The tests take first() as the pin of the first
        // location and last() as that of the newest.
        QList<std::shared_ptr<MapMarker>> found;
        for (const auto &marker : map.markers().allMarkers()) {
            if (panel->isOwnMarker(marker))
                found.append(marker);
        }
        return found;
    }
    qsizetype routePointCount() const
    {
        // Counts the first section only; a missing route, section or track gives 0. Several
        // stretches end up in that one section, so two answers of three points each give 6, with
        // the point at the joint not removed.
        const auto route = panel->layoutRoute();
        const auto section = route ? route->firstSection() : nullptr;
        return section && section->track() ? qsizetype(section->track()->count()) : 0;
    }

    // Declared before the panel, so it is destroyed after it and the panel never outlives the
    // server it talks to.
    LocalHttpServer server;
    QString prefix;
    std::shared_ptr<CountingRoutingService> panel;
};

} // namespace MRRoutingServiceControllerTestsFile

using namespace MRRoutingServiceControllerTestsFile;

TEST_F(RoutingServiceTest, OpeningTakesTheMapOverWithAnEmptyRoute)
{
    // SetUp stored profile 0. It is removed here, otherwise the check below would find that value
    // and not the one the panel writes.
    platform::UserDefaults::standard().removeObjectForKey(MRRoutingServiceController::ProfileTypeDefaultsKey);
    // A route is selected beforehand so that the null selection checked after opening shows that
    // the panel cleared it.
    const auto selected = MRRoute::routeWithSection(routetest::section(routetest::wayPoint(0, 0), routetest::wayPoint(50, 0)));
    document->modelController()->addRoute(selected);
    document->modelController()->setSelectedRoute(selected);
    open();
    // The profile is written when it has no value.
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(MRRoutingServiceController::ProfileTypeDefaultsKey),
              QVariant(qint64(0)));
    EXPECT_EQ(map.interactionMode(), MapView::MVDelegateMode);
    // The cast gives the panel's delegate base, so that both sides are pointers of the same type.
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(panel.get()));
    EXPECT_EQ(document->modelController()->selectedRoute(), nullptr);
    ASSERT_NE(panel->layoutRoute(), nullptr);
    EXPECT_TRUE(panel->layoutRoute()->isEmpty());
    EXPECT_GT(panel->layoutRoute()->primitiveSpeed(), 0);
    EXPECT_FALSE(panel->isEditing());
    EXPECT_TRUE(panel->canClose());
    ASSERT_NE(panel->profileTypeSwitch(), nullptr);
    EXPECT_EQ(panel->profileTypeSwitch()->checkedId(), 0);

    // Closing hands the map back: selection mode again, and no delegate left that would point to
    // the closed panel.
    panel->close();
    EXPECT_EQ(map.interactionMode(), MapView::MVSelectionMode);
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
    EXPECT_FALSE(panel->isBusy());
}

TEST_F(RoutingServiceTest, TheFirstClickPlacesAPinTheSecondAsksForTheRoute)
{
    open();
    click(0, 0);
    EXPECT_EQ(panel->transitLocations().size(), 1);
    ASSERT_EQ(pins().size(), 1);
    EXPECT_TRUE(pins().first()->isSelected());
    // One location has no stretch to fetch, so there is no request, yet the panel already counts
    // as being edited and refuses a plain close.
    EXPECT_EQ(panel->routingRequest(), nullptr);
    EXPECT_FALSE(panel->isBusy());
    EXPECT_TRUE(panel->isEditing());
    EXPECT_FALSE(panel->canClose());

    click(400, 0);
    // The request starts within the click itself. The main loop has not run since, so the answer
    // cannot have arrived and the busy state can be checked without a race.
    EXPECT_TRUE(panel->isBusy());
    ASSERT_NE(panel->routingRequest(), nullptr);
    EXPECT_EQ(panel->routingRequest()->transitLocations().size(), 2);
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(routeRequests().size(), 1);
    EXPECT_EQ(routePointCount(), 3);
    EXPECT_EQ(document->map().previewRoute(), panel->layoutRoute());
    EXPECT_TRUE(pins().last()->isSelected());
    EXPECT_FALSE(pins().first()->isSelected());

    // Each further click extends the request by one location: only the new stretch is fetched.
    click(800, 0);
    ASSERT_TRUE(answered(2));
    // The request names all three locations, although the server was asked just once more for it:
    // 3 known points plus 3 new ones give 6.
    EXPECT_EQ(panel->decoded.last()->transitLocations().size(), 3);
    EXPECT_EQ(routeRequests().size(), 2);
    EXPECT_EQ(routePointCount(), 6);
}

TEST_F(RoutingServiceTest, ClickingOnAPinSelectsIt)
{
    open();
    click(0, 0);
    click(400, 0);
    ASSERT_TRUE(answered(1));
    const auto first = pins().first();
    // The second click moved the selection to the new pin. Without this check, the expectation
    // after the click could hold without the click having done anything.
    ASSERT_FALSE(first->isSelected());
    click(first->location());
    EXPECT_TRUE(first->isSelected());
    // The click was taken as a selection: no third location at the same place and no further
    // request.
    EXPECT_EQ(panel->transitLocations().size(), 2);
    EXPECT_EQ(routeRequests().size(), 1);
}

TEST_F(RoutingServiceTest, EachProfileAsksForItsVehicle)
{
    // Profile 5 stands for a value with no vehicle of its own; it has to fall back to foot like
    // profile 0.
    const std::pair<long, const char *> cases[] = {{0, "foot"}, {1, "bike"}, {2, "car"}, {5, "foot"}};
    double north = 0;
    for (const auto &[profile, vehicle] : cases) {
        SCOPED_TRACE(profile);
        // Stored before open(), since it is the opened panel that has to pick the profile up.
        platform::UserDefaults::standard().setInteger(profile, MRRoutingServiceController::ProfileTypeDefaultsKey);
        open();
        // Places of their own: a cached answer of an earlier case would ask nothing.
        north += 1000;
        click(0, north);
        click(400, north);
        ASSERT_TRUE(answered(1));
        // The server keeps the requests of the earlier cases, so the newest one is the one to look
        // at.
        ASSERT_FALSE(routeRequests().isEmpty());
        EXPECT_EQ(vehicleOf(routeRequests().last()), QString::fromLatin1(vehicle));
        panel->close();
    }
}

TEST_F(RoutingServiceTest, TheProfileSwitchStoresTheProfileAndAsksAgain)
{
    open();
    click(0, 0);
    click(400, 0);
    ASSERT_TRUE(answered(1));
    // The ids of the button group are the profile values, so button 2 asks for the car. click()
    // acts like a user's click and emits the button's signals.
    panel->profileTypeSwitch()->button(2)->click();
    EXPECT_EQ(MRRoutingServiceController::profileType(), 2);
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(vehicleOf(routeRequests().last()), QStringLiteral("car"));
}

TEST_F(RoutingServiceTest, OnlyTheAnswerToTheNewestLocationsReachesTheRoute)
{
    open();
    // Connected after open(), so that changes signalled during opening are not counted.
    QSignalSpy changes(panel.get(), &MRAbstractRouteEditorPanelController::layoutRouteChanged);
    click(0, 0);
    click(400, 0);
    // Keeping the pointer lets the test see the cancellation after the panel has moved on, and
    // keeps the address from being reused for the second request.
    const auto first = panel->routingRequest();
    // The next click comes before the first answer.
    click(800, 0);
    const auto second = panel->routingRequest();
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(panel->isBusy());
    ASSERT_TRUE(answered(1));
    runMainLoopUntil([&] { return !panel->isBusy(); }, 10000);

    // Two requests were started, but only the second is decoded and the route changes once. Its
    // three locations make two stretches of three points, hence 6.
    EXPECT_EQ(panel->decoded, (QList<std::shared_ptr<GeoFindRouteRequest>>{second}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(routePointCount(), 6);
    EXPECT_FALSE(panel->isBusy());
}

TEST_F(RoutingServiceTest, GoingBackToOneLocationDropsTheAnswerOnItsWay)
{
    open();
    click(0, 0);
    click(400, 0);
    const auto request = panel->routingRequest();
    ASSERT_TRUE(panel->isBusy());
    panel->removeLast(nullptr);
    EXPECT_TRUE(request->isCancelled());
    EXPECT_FALSE(panel->isBusy());
    // The lock is awaited first, then the loop runs another 100 ms, so that an answer delivered
    // late would still show up in the checks below.
    runMainLoopUntil([&] { return !request->isLocked(); }, 15000);
    runMainLoopFor(100);
    EXPECT_TRUE(panel->decoded.isEmpty());
    EXPECT_TRUE(panel->layoutRoute()->isEmpty());
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    EXPECT_EQ(pins().size(), 1);
}

TEST_F(RoutingServiceTest, AFailedRoutingIsPresentedAndTheRouteStaysAsItWas)
{
    open();
    click(0, 0);
    click(400, 0);
    ASSERT_TRUE(answered(1));
    // The list holds shared pointers, so the comparison after the failure demands the very same
    // section objects and not just equal ones.
    const auto sections = panel->layoutRoute()->sections();
    ASSERT_EQ(routePointCount(), 3);

    serveRoute({}, 400);
    click(800, 0);
    // A failed answer is decoded too and counts as the second one.
    ASSERT_TRUE(answered(2));
    ASSERT_EQ(document->errors.size(), 1);
    EXPECT_EQ(document->errors.first(), GeoFindRouteService::ErrorFailedPathBetweenTransits);
    EXPECT_EQ(panel->layoutRoute()->sections(), sections);
    EXPECT_EQ(routePointCount(), 3);
    EXPECT_FALSE(panel->isBusy());
    // The failure takes nothing back from the user's input: three locations remain, while the
    // route still covers just the first stretch.
    EXPECT_EQ(panel->transitLocations().size(), 3);
}

TEST_F(RoutingServiceTest, DraggingAPinMovesItsLocationAndAsksAgainWithoutAnUndoStep)
{
    open();
    click(0, 0);
    click(400, 0);
    ASSERT_TRUE(answered(1));
    const auto pin = pins().last();
    // The location object is held across the drag: it is moved in place and not replaced, so later
    // reads through this pointer see the new coordinates.
    const TrackPointPtr location = panel->transitLocations().last();

    panel->mapViewWillDragFromLocation(&map, pin->location());
    EXPECT_EQ(panel->draggedMarker(), pin);
    EXPECT_TRUE(pin->isDragging());
    EXPECT_TRUE(pin->isSelected());
    const GeoPoint to = routingPlane.at(400, 300);
    panel->mapViewDuringDragFromLocation(&map, pin->location(), routingPlane.at(400, 150));
    // The pin follows the pointer at once. The tolerance of 1e-9 degrees of latitude is about a
    // tenth of a millimetre on the ground.
    EXPECT_NEAR(pin->location().lat, routingPlane.at(400, 150).lat, 1e-9);
    // The location moves only when the drag ends.
    EXPECT_NEAR(location->latitude(), routingPlane.at(400, 0).lat, 1e-9);
    panel->mapViewDidDragToLocation(&map, to);
    EXPECT_EQ(panel->draggedMarker(), nullptr);
    EXPECT_FALSE(pin->isDragging());
    EXPECT_NEAR(location->latitude(), to.lat, 1e-9);
    EXPECT_NEAR(location->longitude(), to.lon, 1e-9);
    ASSERT_TRUE(answered(2));
    // Each point parameter is one "latitude,longitude" pair in route order, so the last one is the
    // moved location. It is fully decoded in case the comma was escaped, and compared at the six
    // decimals that %f writes.
    const auto query = QUrlQuery(QUrl(routeRequests().last()).query())
                           .allQueryItemValues(QStringLiteral("point"), QUrl::FullyDecoded);
    ASSERT_EQ(query.size(), 2);
    EXPECT_EQ(query.last(), QString::asprintf("%f,%f", to.lat, to.lon));

    // Undo passes the refreshes of the two answers, then takes back the second location; the
    // move is no step of its own and stays where it went.
    endStep();
    undoManager()->undo();
    undoManager()->undo();
    EXPECT_EQ(panel->transitLocations().size(), 2);
    undoManager()->undo();
    EXPECT_EQ(panel->transitLocations().size(), 1);
    undoManager()->redo();
    ASSERT_EQ(panel->transitLocations().size(), 2);
    // Redo puts back the location with the coordinates of the drag's end, not those of the click
    // that created it.
    EXPECT_NEAR(panel->transitLocations().last()->latitude(), to.lat, 1e-9);

    // A drag that starts away from the pins moves nothing.
    panel->mapViewWillDragFromLocation(&map, routingPlane.at(5000, 5000));
    EXPECT_EQ(panel->draggedMarker(), nullptr);
    panel->mapViewDidDragToLocation(&map, routingPlane.at(5100, 5000));
    EXPECT_NEAR(panel->transitLocations().last()->latitude(), to.lat, 1e-9);
}

TEST_F(RoutingServiceTest, ReturningToTheStartClosesTheRoundOnce)
{
    open();
    // Without an answer the route has no start to return to.
    click(0, 0);
    // The start comes from the laid-out route, not from the first click, so with a single location
    // the call changes nothing.
    panel->returnToStart(nullptr);
    EXPECT_EQ(panel->transitLocations().size(), 1);

    serveRoute({{0, 0}, {200, 50}, {400, 0}});
    click(400, 0);
    ASSERT_TRUE(answered(1));
    const auto start = panel->layoutRoute()->startWayPoint();
    ASSERT_NE(start, nullptr);
    auto *toolbar = panel->toolbarView();
    ASSERT_NE(toolbar, nullptr);
    // The return type is written out because the two returns, a pointer and nullptr, would
    // otherwise be deduced as different types.
    const auto itemFor = [&](const QString &action) -> HVActionToolbarItem * {
        for (auto *item : toolbar->items()) {
            if (item->action() == action)
                return item;
        }
        return nullptr;
    };
    ASSERT_NE(itemFor(MRRoutingServiceController::ReturnToStartAction), nullptr);
    EXPECT_TRUE(panel->validateUserInterfaceItem(itemFor(MRRoutingServiceController::ReturnToStartAction)));
    EXPECT_TRUE(panel->validateUserInterfaceItem(itemFor(MRRoutingServiceController::RemoveLastAction)));

    // The way back gets its own answer that ends at 0, 0. With the earlier answer served again,
    // the route would end at 400, 0 and the round would not be closed.
    serveRoute({{400, 0}, {200, -50}, {0, 0}});
    panel->returnToStart(nullptr);
    // The start way point itself becomes the third location, the same object and not a copy, so
    // its existing pin is found and selected.
    EXPECT_EQ(panel->transitLocations().last(), start);
    EXPECT_EQ(panel->transitLocations().size(), 3);
    EXPECT_EQ(panel->mapPinForTrackPoint(start.get()), map.markers().selectedMarker());
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(panel->layoutRoute()->lastWayPoint()->isEqualToTrackPoint(panel->layoutRoute()->startWayPoint().get()));
    EXPECT_FALSE(panel->validateUserInterfaceItem(itemFor(MRRoutingServiceController::ReturnToStartAction)));

    // The round is closed already, so a second call adds no fourth location; the toolbar item is
    // disabled for the same reason.
    panel->returnToStart(nullptr);
    EXPECT_EQ(panel->transitLocations().size(), 3);
}

TEST_F(RoutingServiceTest, RemovingTheLastLocationByToolbarOrDeleteKey)
{
    open();
    // With no location yet there is nothing to remove, but the key still counts as handled.
    EXPECT_TRUE(panel->deleteForMapView(&map));
    click(0, 0);
    click(400, 0);
    click(800, 0);
    // The third click came before the answer to the second, whose request was dropped. One answer
    // therefore arrives, for all three locations.
    ASSERT_TRUE(answered(1));
    EXPECT_TRUE(panel->deleteForMapView(&map));
    EXPECT_EQ(panel->transitLocations().size(), 2);
    EXPECT_EQ(pins().size(), 2);
    // Removing a location asks again for the remaining two, and the route shrinks from two
    // stretches to one of three points.
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(routePointCount(), 3);
    panel->performAction(MRRoutingServiceController::RemoveLastAction, nullptr);
    EXPECT_EQ(panel->transitLocations().size(), 1);
    // A single location has no route, so the preview leaves the map.
    EXPECT_EQ(document->map().previewRoute(), nullptr);
}

TEST_F(RoutingServiceTest, TheMapKeepsTheEditorUnlessTheModeLetsItStay)
{
    open();
    // The layout mode would take the map away from the open editor: the mode returns to the
    // delegate mode and the user gets one message.
    map.modeState().setInteractionMode(MapView::MVLayoutSectionMode);
    EXPECT_EQ(map.interactionMode(), MapView::MVDelegateMode);
    EXPECT_EQ(document->assistanceMessages, QStringList{QStringLiteral("cannotCloseEditor")});
    // Scrolling is let through while the editor stays open, and adds no message.
    map.modeState().setInteractionMode(MapView::MVScrollMode);
    EXPECT_EQ(map.interactionMode(), MapView::MVScrollMode);
    // The selection tool gives the map back to the editor.
    map.modeState().setInteractionMode(MapView::MVSelectionMode);
    EXPECT_EQ(map.interactionMode(), MapView::MVDelegateMode);
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(panel.get()));
}

TEST_F(RoutingServiceTest, TheDescriptionFollowsTheLocations)
{
    open();
    const auto text = [&](const QString &key) { return panel->localizedStringForKey(key); };
    // The description is built from a fixed head, a middle part that depends on the number of
    // locations (none, one, two) and this fixed tail.
    const QString tail = QStringLiteral("\n\n") + text(QStringLiteral("helpHint")) + QStringLiteral("\n\n") + QChar(0x2139)
                         + QChar(0xFE0F) + QLatin1Char(' ') + text(QStringLiteral("moravelMiniHint"));
    const QString head = text(QStringLiteral("worldLayoutRouteDescription")) + QStringLiteral("\n\n");
    EXPECT_EQ(panel->actionDescription(), head + text(QStringLiteral("worldPlaceStartLocation")) + tail);
    ASSERT_NE(panel->actionDescriptionLabel(), nullptr);
    click(0, 0);
    EXPECT_EQ(panel->actionDescription(), head + text(QStringLiteral("worldClickOnNextLocation")) + tail);
    EXPECT_EQ(panel->actionDescriptionLabel()->text(), panel->actionDescription());
    click(400, 0);
    EXPECT_EQ(panel->actionDescription(), head + text(QStringLiteral("worldModifyCourseHints")) + tail);
    // The comparison above would also hold if the lookup merely gave back the key, so this checks
    // that there is a real text for it.
    EXPECT_NE(text(QStringLiteral("worldModifyCourseHints")), QStringLiteral("worldModifyCourseHints"));
    // isVisibleTo() asks whether the indicator would show if its parent did; isVisible() would be
    // false as long as the panel is in no shown window.
    EXPECT_TRUE(panel->busyIndicator()->isVisibleTo(panel->busyIndicator()->parentWidget()));
    ASSERT_TRUE(answered(1));
    EXPECT_FALSE(panel->busyIndicator()->isVisibleTo(panel->busyIndicator()->parentWidget()));
}

TEST_F(RoutingServiceTest, ImportingWithoutARouteTellsThereIsNothing)
{
    open();
    click(0, 0);
    // One location gives an empty route. The import is refused with a message, and the panel stays
    // open so that the user can go on.
    panel->import(nullptr);
    EXPECT_EQ(document->assistanceMessages, QStringList{QStringLiteral("nothingToImport")});
    EXPECT_FALSE(panel->isClosed());
    EXPECT_TRUE(document->modelController()->routes().isEmpty());
}

TEST_F(RoutingServiceTest, CancellingDiscardsTheEditAndCloses)
{
    open();
    click(0, 0);
    click(400, 0);
    // Fetched before cancelling, while the request is still on its way, so that its cancellation
    // can be checked afterwards.
    const auto request = panel->routingRequest();
    panel->cancel(nullptr);
    EXPECT_TRUE(panel->isClosed());
    EXPECT_TRUE(panel->isCanceled());
    EXPECT_TRUE(request->isCancelled());
    EXPECT_TRUE(map.markers().allMarkers().isEmpty());
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    // Gives a late answer time to arrive; it must not be decoded by the closed panel.
    runMainLoopFor(200);
    EXPECT_TRUE(panel->decoded.isEmpty());
    EXPECT_TRUE(document->modelController()->routes().isEmpty());
}

namespace MRRoutingServiceControllerTestsFile {

// Usage statistics on for a test: a category counts once a process, so a test reads what it
// counted against what was counted before.
class StatisticScope
{
public:
    StatisticScope() { _statistic->setEnabled(true); }
    ~StatisticScope() { _statistic->setEnabled(_wasEnabled); }
    HVUsageStatistic *operator->() const { return _statistic.get(); }

private:
    // Declared before _wasEnabled, whose initializer reads it: members are initialized in order of
    // declaration. Both are set before the constructor body switches the statistics on, so the
    // destructor restores the earlier state.
    std::shared_ptr<HVUsageStatistic> _statistic = HVUsageStatistic::sharedInstance();
    bool _wasEnabled = _statistic->isEnabled();
};

// A road network along the answers: A, B and C 400 m apart from west to east, with the
// sections A-B and B-C.
class RoutingServiceImportTest : public RoutingServiceTest
{
public:
    void SetUp() override
    {
        // The base goes first: it sets the prefix and the default answer, which the last line here
        // replaces with a route along the whole road.
        RoutingServiceTest::SetUp();
        const auto model = document->modelController();
        a = routingPlane.wayPoint(Metres(0, 0), QStringLiteral("A"));
        b = routingPlane.wayPoint(Metres(400, 0), QStringLiteral("B"));
        c = routingPlane.wayPoint(Metres(800, 0), QStringLiteral("C"));
        model->addWayPoints({a, b, c});
        // At a spacing of 50 m, 400 m give nine points from 0 to 400. mid(1, 7) keeps those from
        // 50 to 350, because the way points passed beside them already stand at the ends.
        ab = routingPlane.section(a, mergegen::alongPolyline({Metres(0, 0), Metres(400, 0)}, 50).mid(1, 7), b);
        bc = routingPlane.section(b, mergegen::alongPolyline({Metres(400, 0), Metres(800, 0)}, 50).mid(1, 7), c);
        model->addSections({ab, bc});
        serveRoute(mergegen::alongPolyline({Metres(0, 0), Metres(800, 0)}, 20));
    }

    // Lays the route from A to C out and imports it with the options.
    std::shared_ptr<MRRoute> importRoute(unsigned long options)
    {
        open();
        panel->setImportOptions(options);
        click(0, 0);
        click(800, 0);
        if (!answered(1))
            return nullptr;
        // Taken before the import, which closes the panel. The caller gets the route as it was
        // laid out and can compare its section with what reached the document; null means that no
        // answer came.
        const auto route = panel->layoutRoute();
        panel->import(nullptr);
        return route;
    }

    std::shared_ptr<MRWayPoint> a, b, c;
    std::shared_ptr<MRSection> ab, bc;
};

} // namespace MRRoutingServiceControllerTestsFile

TEST_F(RoutingServiceImportTest, ImportingMergesTheRouteEndsOnlyByDefault)
{
    const StatisticScope statistic;
    // Read before the import, because another test of the same process may have counted this
    // category already.
    const quint64 fullMerges = statistic->countForCategory(QStringLiteral("MR"));

    const auto route = importRoute(0);
    ASSERT_NE(route, nullptr);
    const auto ownSection = route->firstSection();
    const auto model = document->modelController();
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
    EXPECT_TRUE(map.markers().allMarkers().isEmpty());
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    ASSERT_EQ(model->routes().size(), 1);
    const auto imported = model->routes().first();
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), imported->identifier());
    EXPECT_FALSE(imported->name().isEmpty());
    // The ends are merged with the network's way points, and nothing more: the route keeps its
    // own section beside the network's two.
    EXPECT_EQ(model->wayPoints().size(), 3);
    EXPECT_EQ(model->sections().size(), 3);
    // The section is the same object that was laid out, so the import did not rebuild it. B lies
    // on the way but is left alone.
    EXPECT_EQ(imported->sections(), (QList<std::shared_ptr<MRSection>>{ownSection}));

    EXPECT_EQ(statistic->countForCategory(QStringLiteral("RO")), 1u);
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("MP")), 1u);
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("MR")), fullMerges);
}

TEST_F(RoutingServiceImportTest, AnyOtherImportOptionMergesTheRouteFully)
{
    const StatisticScope statistic;
    const quint64 edgeMerges = statistic->countForCategory(QStringLiteral("MP"));

    const auto route = importRoute(1);
    ASSERT_NE(route, nullptr);
    const auto ownSection = route->firstSection();
    const auto model = document->modelController();
    ASSERT_EQ(model->routes().size(), 1);
    const auto merged = model->routes().first();
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), merged->identifier());
    // All merge steps: the network's sections along the route are consolidated with it, so one
    // section between the two ends is left of the road.
    EXPECT_EQ(model->wayPoints().size(), 2);
    ASSERT_EQ(model->sections().size(), 1);
    // B and both old sections are gone: the route now runs over the one section that the network
    // has left, from end to end.
    EXPECT_EQ(merged->sections(), model->sections());
    EXPECT_FALSE(model->containsSection(ab.get()));
    EXPECT_FALSE(model->containsSection(bc.get()));

    EXPECT_EQ(statistic->countForCategory(QStringLiteral("RO")), 1u);
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("MR")), 1u);
    EXPECT_EQ(statistic->countForCategory(QStringLiteral("MP")), edgeMerges);
}

TEST_F(RoutingServiceImportTest, TheMergeCheckBoxSetsTheImportOptions)
{
    open();
    ASSERT_NE(panel->mergeCheckBox(), nullptr);
    // Options of 0 merge the ends only and match an unchecked box. The binding works both ways:
    // the box changes the options, and setting the options changes the box.
    EXPECT_EQ(panel->importOptions(), 0u);
    panel->mergeCheckBox()->setChecked(true);
    EXPECT_NE(panel->importOptions(), 0u);
    panel->setImportOptions(0);
    EXPECT_FALSE(panel->mergeCheckBox()->isChecked());
}
