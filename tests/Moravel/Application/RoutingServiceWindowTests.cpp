#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"

#include "ClosedPort.h"
#include "GeoFindRouteGraphHopper.h"
#include "GeoFindRouteService.h"
#include "GeoPolylineDecoder.h"
#include "GeoSRTMService.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "ShotSupport.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/MRRoutingServiceController.h"
#include "SidePanels/RouteEditorSwitchPane.h"
#include "SidePanels/RoutesBrowserController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace RoutingServiceWindowTestsFile {

using namespace windowsuite;

// The routing web service on a local server, reachable, with a key.
class RoutingServiceWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(waitUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QStringLiteral("/graphhopper")), GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.setObject(QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"),
                           GeoFindRouteGraphHopper::APIKeyDefaultsKey);
        defaults.setInteger(1, MRRoutingServiceController::ProfileTypeDefaultsKey);
        // The altitudes the editor asks for go to the local server too, which has no tiles.
        defaults.setObject(server.address(QString()), GeoSRTMService::BaseAddressKey);
        GeoFindRouteService::sharedInstance()->flush();
        LocalHttpServer::Route info;
        info.body = "{\"features\":{}}";
        info.headers = {{"Content-Type", "application/json"}};
        server.setRoute(QStringLiteral("/graphhopper/api/1/info"), info);
    }
    void TearDown() override
    {
        if (panel && !panel->isClosed())
            panel->close();
        panel.reset();
        HVDownloadManager3::mainManager()->cancel();
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::APIKeyDefaultsKey);
        defaults.removeObjectForKey(MRRoutingServiceController::ProfileTypeDefaultsKey);
        defaults.removeObjectForKey(GeoSRTMService::BaseAddressKey);
        platform::NetworkReachability::endSimulation();
        WindowSuiteTest::TearDown();
        defaults.removeObjectForKey(RouteEditorSwitchPane::DefaultPanelIndexKey);
    }

    // The service answers every stretch with a line through the places under the points.
    void serveRouteThrough(MapView *map, const QList<QPoint> &points)
    {
        QList<GeoPolylineElement> elements;
        for (const QPoint &point : points) {
            const GeoPoint place = placeAtMapPoint(map, point);
            elements.append({place.lat, place.lon, 0});
        }
        const QString polyline = GeoPolylineDecoder().encodePolylineWithElevation(
            false, elements.size(), [&](qsizetype index) { return elements.at(index); });
        LocalHttpServer::Route route;
        route.body = QJsonDocument(QJsonObject{{QStringLiteral("paths"),
                                                QJsonArray{QJsonObject{{QStringLiteral("points"), polyline}}}}})
                         .toJson(QJsonDocument::Compact);
        route.headers = {{"Content-Type", "application/json"}};
        server.setRoute(QStringLiteral("/graphhopper/api/1/route"), route);
    }
    static void send(QWidget *view, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(point), view->mapToGlobal(QPointF(point)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        QCoreApplication::processEvents();
    }
    // Presses at one point, moves in steps and lets go at the other, as a hand does.
    static void drag(QWidget *view, QPoint from, QPoint to)
    {
        send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step)
            send(view, QEvent::MouseMove, from + (to - from) * step / 10, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // The sheet offering to discard an edit, once it shows.
    static QMessageBox *recoverySheet()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget);
                box && box->isVisible() && box->objectName() == platform::Application::RecoveryAlertObjectName)
                return box;
        return nullptr;
    }
    static QPushButton *optionButton(QMessageBox *box, qsizetype option)
    {
        for (QAbstractButton *button : box->buttons())
            if (button->property(platform::Application::RecoveryOptionIndexProperty).toLongLong() == option)
                return qobject_cast<QPushButton *>(button);
        return nullptr;
    }
    // The document's alert of that title, once it shows.
    static QDialog *alertTitled(const QString &text)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            auto *title = dialog && dialog->isVisible() ? dialog->findChild<QLabel *>(QStringLiteral("messageText")) : nullptr;
            if (title && title->text() == text)
                return dialog;
        }
        return nullptr;
    }
    static QDialog *notAvailableAlert() { return alertTitled(QStringLiteral("This panel is not available")); }
    static QDialog *cannotCloseAlert() { return alertTitled(QStringLiteral("The editor cannot close now")); }
    static void dismiss(QDialog *alert)
    {
        if (auto *ok = alert ? alert->findChild<QPushButton *>() : nullptr)
            ok->click();
    }

    LocalHttpServer server;
    std::shared_ptr<MRRoutingServiceController> panel;
};

} // namespace RoutingServiceWindowTestsFile

using namespace RoutingServiceWindowTestsFile;

// The routing-service editor on the document window: two clicks on the map place two pins and
// bring the service's route onto the map, a pin dragged elsewhere asks for the route again, and
// Import puts the route into the document.
TEST_F(RoutingServiceWindowTest, ClicksLayOutARouteThatImportPutsIntoTheDocument)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    // The route editor pane that shows this editor opens it in this way.
    panel = MRPanelEditorController::paneControllerWithDelegate<MRRoutingServiceController>(document.get());
    ASSERT_TRUE(document->panelHost().installEditorPanelController(panel));
    ASSERT_TRUE(waitUntil([&] { return panel->importButton() && panel->importButton()->isVisible(); }));
    EXPECT_EQ(map->interactionMode(), MapView::MVDelegateMode);
    EXPECT_EQ(map->toolbar().toolbar(), panel->toolbarView());

    const QPoint start(250, 300);
    const QPoint end(480, 280);
    serveRouteThrough(map, {start, QPoint(360, 330), end});
    HVActionToolbarItem *removeLast = nullptr;
    for (auto *item : panel->toolbarView()->items())
        if (item->action() == MRRoutingServiceController::RemoveLastAction)
            removeLast = item;
    ASSERT_NE(removeLast, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !removeLast->isEnabled(); }));
    clickMap(document, start);
    EXPECT_EQ(panel->transitLocations().size(), 1);
    EXPECT_FALSE(panel->importButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return removeLast->isEnabled(); }));
    clickMap(document, end);
    ASSERT_EQ(panel->transitLocations().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !panel->isBusy() && !panel->layoutRoute()->isEmpty(); }, 15000));
    EXPECT_EQ(document->map().previewRoute(), panel->layoutRoute());
    EXPECT_TRUE(panel->importButton()->isEnabled());
    int pins = 0;
    for (const auto &marker : map->markers().allMarkers())
        pins += panel->isOwnMarker(marker) ? 1 : 0;
    EXPECT_EQ(pins, 2);

    // The end pin dragged down the map: its place moves there and the route is asked again.
    const QPoint moved(480, 380);
    // The graph pane a route opens below the map (a moment after the route arrives) has taken its
    // place first: the served places are those the map shows under the points when the pin moves.
    ASSERT_TRUE(drainMainQueues());
    ASSERT_TRUE(waitUntil([&] { return panesSettled(document); }) && drainMainQueues());
    serveRouteThrough(map, {start, QPoint(360, 360), moved});
    const GeoPoint before = panel->transitLocations().last()->geoPosition();
    // The pin is where its place is on the map now: the map may have been resized since the click.
    drag(map, mapPointForPlace(map, before), moved);
    const GeoPoint after = panel->transitLocations().last()->geoPosition();
    EXPECT_LT(after.lat, before.lat);
    EXPECT_EQ(panel->transitLocations().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }, 15000));
    EXPECT_NEAR(panel->layoutRoute()->lastWayPoint()->latitude(), placeAtMapPoint(map, moved).lat, 1e-4);

    if (const QString folder = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(waitForWindowToSettle(document));
        EXPECT_TRUE(document->documentWindow()->grab().save(QDir(folder).filePath(QStringLiteral("routing-service.png"))));
    }

    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->isClosed(); }));
    const auto model = document->modelController();
    ASSERT_EQ(model->routes().size(), 1);
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), model->routes().first()->identifier());
    // Its start has no name: the route is called so in words, with its length, never by a bare figure.
    EXPECT_TRUE(model->routes().first()->name().startsWith(QStringLiteral("Untitled ")))
        << model->routes().first()->name().toStdString();
    EXPECT_EQ(map->modeState().interactionModeDelegate(), nullptr);
    EXPECT_TRUE(map->markers().allMarkers().isEmpty());
}

// The routes browser's "new route" item opens the route editor pane on the routing-service
// editor; the pane's other button does not lose a laid-out route unasked, and the editor's
// Cancel closes the pane and brings the sources pane back.
TEST_F(RoutingServiceWindowTest, NewRouteOpensTheRouteEditorPaneWhichGuardsAnEditAndClosesWithItsEditor)
{
    platform::UserDefaults::standard().removeObjectForKey(RouteEditorSwitchPane::DefaultPanelIndexKey);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    std::shared_ptr<DocumentSourceController> sources;
    ASSERT_TRUE(waitUntil([&] {
        sources = document->panelHost().sourceController();
        return sources && !sources->isClosed() && sources->view()->isVisible();
    }));
    std::shared_ptr<RouteEditorSwitchPane> pane = openNewRouteEditor(document);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(document->documentWindow()->isAncestorOf(pane->view()));
    EXPECT_TRUE(sources->isClosed());
    MRRoutingServiceController *world = pane->worldController();
    EXPECT_TRUE(pane->worldButton()->isChecked());
    EXPECT_EQ(pane->worldButton()->text(), QStringLiteral("Routing Service"));
    EXPECT_EQ(map->modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(world));

    const QPoint start(250, 300);
    const QPoint end(480, 280);
    serveRouteThrough(map, {start, QPoint(360, 330), end});
    clickMap(document, start);
    clickMap(document, end);
    ASSERT_TRUE(waitUntil([&] { return !world->isBusy() && !world->layoutRoute()->isEmpty(); }, 15000));
    if (moraveltest::takesShots()) {
        EXPECT_TRUE(waitForWindowToSettle(document));
    }
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("route-editor-world"));

    // The other editor, with a route laid out: the application asks first, or, without a
    // network editor of its own, says that it has none. Either way the route stays.
    QTest::mouseClick(pane->localButton(), Qt::LeftButton);
    QMessageBox *sheet = nullptr;
    QDialog *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = recoverySheet()) || (alert = notAvailableAlert()); }));
    if (sheet) {
        moraveltest::saveShot(sheet, QStringLiteral("route-editor-discard-sheet"));
        ASSERT_NE(optionButton(sheet, RouteEditorSwitchPane::CancelRecoveryOption), nullptr);
        EXPECT_EQ(optionButton(sheet, RouteEditorSwitchPane::DiscardRecoveryOption)->text(), QStringLiteral("Discard"));
        optionButton(sheet, RouteEditorSwitchPane::CancelRecoveryOption)->click();
        EXPECT_TRUE(waitUntil([] { return !recoverySheet(); }));
        EXPECT_TRUE(pane->worldButton()->isChecked());
        EXPECT_EQ(world->transitLocations().size(), 2);

        QTest::mouseClick(pane->localButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return (sheet = recoverySheet()) != nullptr; }));
        optionButton(sheet, RouteEditorSwitchPane::DiscardRecoveryOption)->click();
        ASSERT_TRUE(waitUntil([&] { return pane->currentPanelIndex() == RouteEditorSwitchPane::LocalPanelIndex; }));
        EXPECT_TRUE(world->transitLocations().isEmpty());
        ASSERT_NE(pane->localController(), nullptr);
        EXPECT_TRUE(pane->localButton()->isChecked());
        if (moraveltest::takesShots()) {
            EXPECT_TRUE(waitForWindowToSettle(document));
        }
        moraveltest::saveShot(document->documentWindow(), QStringLiteral("route-editor-local"));
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey(RouteEditorSwitchPane::DefaultPanelIndexKey), 1);
        // Back to the routing service, which has nothing to lose now.
        QTest::mouseClick(pane->worldButton(), Qt::LeftButton);
        ASSERT_EQ(pane->currentPanelIndex(), RouteEditorSwitchPane::WorldPanelIndex);
    } else {
        moraveltest::saveShot(alert, QStringLiteral("route-editor-no-local-editor"));
        auto *ok = alert->findChild<QPushButton *>();
        ASSERT_NE(ok, nullptr);
        ok->click();
        EXPECT_TRUE(waitUntil([] { return !notAvailableAlert(); }));
        EXPECT_TRUE(pane->worldButton()->isChecked());
        EXPECT_FALSE(pane->localButton()->isChecked());
        EXPECT_EQ(pane->currentPanelIndex(), RouteEditorSwitchPane::WorldPanelIndex);
        EXPECT_EQ(world->transitLocations().size(), 2);
        EXPECT_FALSE(world->layoutRoute()->isEmpty());
    }
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(RouteEditorSwitchPane::DefaultPanelIndexKey), 0);
    if (world->transitLocations().isEmpty()) {
        clickMap(document, start);
        clickMap(document, end);
        ASSERT_TRUE(waitUntil([&] { return !world->isBusy() && !world->layoutRoute()->isEmpty(); }, 15000));
    }

    // A command that would put the sources pane in its place asks the same, once; the document
    // says too that its editor cannot close. "discard" drops the route and leaves the pane.
    for (const qsizetype option : {RouteEditorSwitchPane::CancelRecoveryOption, RouteEditorSwitchPane::DiscardRecoveryOption}) {
        ASSERT_TRUE(choose(QStringLiteral("showRoutesBrowser:")));
        ASSERT_TRUE(waitUntil([&] { return (sheet = recoverySheet()) && cannotCloseAlert(); })) << option;
        // A second sheet the command would bring is queued by then.
        ASSERT_TRUE(drainMainQueues());
        qsizetype sheets = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            sheets += widget->isVisible() && widget->objectName() == platform::Application::RecoveryAlertObjectName ? 1 : 0;
        EXPECT_EQ(sheets, 1) << option;
        if (option == RouteEditorSwitchPane::DiscardRecoveryOption)
            moraveltest::saveShot(sheet, QStringLiteral("route-editor-discard-sheet"));
        dismiss(cannotCloseAlert());
        optionButton(sheet, option)->click();
        ASSERT_TRUE(waitUntil([] { return !recoverySheet() && !cannotCloseAlert(); })) << option;
        EXPECT_FALSE(pane->isClosed()) << option;
        EXPECT_EQ(document->panelHost().routeEditorSwitchPanelController(), pane) << option;
        EXPECT_EQ(pane->currentPanelIndex(), RouteEditorSwitchPane::WorldPanelIndex) << option;
        EXPECT_EQ(world->transitLocations().size(), option == RouteEditorSwitchPane::CancelRecoveryOption ? 2 : 0);
    }

    // The editor's Cancel closes it, the other editor and the pane; the sources pane is back.
    ASSERT_NE(world->cancelButton(), nullptr);
    QTest::mouseClick(world->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->isClosed(); }));
    EXPECT_TRUE(world->isClosed());
    if (pane->localController()) {
        EXPECT_TRUE(pane->localController()->isClosed());
    }
    EXPECT_EQ(document->panelHost().routeEditorSwitchPanelController(), nullptr);
    EXPECT_TRUE(waitUntil([&] {
        const auto back = document->panelHost().sourceController();
        return back && !back->isClosed() && back->view()->isVisible();
    }));
    EXPECT_EQ(map->modeState().interactionModeDelegate(), nullptr);
    EXPECT_TRUE(map->markers().allMarkers().isEmpty());
    EXPECT_TRUE(document->modelController()->routes().isEmpty());

    // Opened again, the pane gives way to a command of the window once nothing is being laid out.
    sources = document->panelHost().sourceController();
    RoutesBrowserController *browser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (browser = sources->routesBrowser()) && browser->toolbarView(); }));
    HVActionToolbarItem *newRoute = toolbarItem(browser->toolbarView(), QStringLiteral("newRoute"));
    ASSERT_NE(newRoute, nullptr);
    ASSERT_TRUE(waitUntil([&] { return newRoute->isEnabled(); }));
    QTest::mouseClick(newRoute, Qt::LeftButton, {}, newRoute->rect().center());
    ASSERT_TRUE(waitUntil([&] {
        pane = document->panelHost().routeEditorSwitchPanelController();
        return pane && pane->view()->isVisible() && pane->worldController();
    }));
    world = pane->worldController();
    EXPECT_EQ(map->modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(world));
    ASSERT_TRUE(choose(QStringLiteral("showRoutesBrowser:")));
    ASSERT_TRUE(waitUntil([&] {
        const auto back = document->panelHost().sourceController();
        return back && !back->isClosed() && back->view()->isVisible();
    }));
    EXPECT_FALSE(recoverySheet());
    EXPECT_TRUE(pane->isClosed());
    EXPECT_TRUE(world->isClosed());
    EXPECT_EQ(document->panelHost().routeEditorSwitchPanelController(), nullptr);
    EXPECT_EQ(map->modeState().interactionModeDelegate(), nullptr);
}

namespace RoutingServiceWindowTestsFile {

// The alerts on screen, each as its title and the text under it.
struct ShownAlert
{
    QString title;
    QString detail;
    QMessageBox *box = nullptr;
};
static QList<ShownAlert> shownAlerts()
{
    QList<ShownAlert> alerts;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            alerts.append({box->text(), box->informativeText(), box});
    return alerts;
}

} // namespace RoutingServiceWindowTestsFile

// A route asked for when it cannot be had says why, in words the user can act on, and once: the
// third click that asks again does not repeat the alert the second one brought.
TEST_F(RoutingServiceWindowTest, ARouteThatCannotBeAskedForSaysWhyOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(RoutingServiceWindowTest &)> arrange;
        QString title;
        QString detailNames;
    };
    const QList<Case> cases = {
        {"no service set up",
         [](RoutingServiceWindowTest &) {
             platform::UserDefaults::standard().removeObjectForKey(GeoFindRouteGraphHopper::APIKeyDefaultsKey);
         },
         QStringLiteral("No routing service is set up."), QStringLiteral("GeoFindRouteGraphHopper apiKey")},
        {"server out of reach",
         [](RoutingServiceWindowTest &) {
             platform::UserDefaults::standard().setObject(
                 QStringLiteral("http://127.0.0.1:%1/graphhopper").arg(moraveltest::closedPort()),
                 GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
         },
         QStringLiteral("The routing service cannot be reached."), QStringLiteral("127.0.0.1")},
        {"offline",
         [](RoutingServiceWindowTest &) { platform::NetworkReachability::simulate(0); },
         QStringLiteral("The routing service cannot be reached."), QStringLiteral("not connected to a network")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        test.arrange(*this);
        // The key is read once per process; each case has its own.
        GeoFindRouteGraphHopper::resetProcessValuesForTesting();
        GeoFindRouteService::sharedInstance()->flush();
        const auto document = newDocument();
        ASSERT_NE(document, nullptr);
        MapView *map = document->mapView();
        panel = MRPanelEditorController::paneControllerWithDelegate<MRRoutingServiceController>(document.get());
        ASSERT_TRUE(document->panelHost().installEditorPanelController(panel));
        ASSERT_TRUE(waitUntil([&] { return panel->importButton() && panel->importButton()->isVisible(); }));
        serveRouteThrough(map, {QPoint(250, 300), QPoint(480, 280)});

        clickMap(document, QPoint(250, 300));
        clickMap(document, QPoint(480, 280));
        ASSERT_TRUE(waitUntil([] { return !shownAlerts().isEmpty(); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }, 15000));
        const QList<ShownAlert> alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().title, test.title);
        EXPECT_TRUE(alerts.first().detail.contains(test.detailNames)) << alerts.first().detail.toStdString();
        EXPECT_TRUE(panel->layoutRoute()->isEmpty());
        moraveltest::saveShot(alerts.first().box, QStringLiteral("routing-failure-%1").arg(QString::fromLatin1(test.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
        alerts.first().box->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(waitUntil([] { return shownAlerts().isEmpty(); }));

        // The same cause again: the user knows it already.
        clickMap(document, QPoint(400, 400));
        ASSERT_EQ(panel->transitLocations().size(), 3);
        ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }, 15000));
        // The answer has been dealt with once the editor is no longer busy.
        EXPECT_TRUE(shownAlerts().isEmpty());

        panel->close();
        panel.reset();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QStringLiteral("/graphhopper")), GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.setObject(QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"), GeoFindRouteGraphHopper::APIKeyDefaultsKey);
    }
}
