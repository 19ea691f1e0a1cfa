#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"
#include "ShotSupport.h"

#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/RoutesBrowserController.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

namespace LayoutRouteWindowTestsFile {

using namespace windowsuite;

class LayoutRouteWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }
    void TearDown() override
    {
        WindowSuiteTest::TearDown();
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }

    // A small network around the middle of the map: two rows of five way points (A to E above,
    // F to J below) joined by sections along the rows and between them. The way points carry an
    // altitude, so that the editor asks no elevation service.
    void addNetwork(const std::shared_ptr<MyDocument> &document)
    {
        MapView *map = document->mapView();
        const auto model = document->modelController();
        const double width = map->width();
        const double height = map->height();
        const QString top = QStringLiteral("ABCDE");
        const QString bottom = QStringLiteral("FGHIJ");
        for (int column = 0; column < 5; ++column) {
            const double x = width * (0.2 + 0.15 * column);
            for (const auto &[row, y] : {std::pair{top, height * 0.6}, std::pair{bottom, height * 0.4}}) {
                GeoPoint position = map->geoPointForScreenPoint(CGPoint{x, y});
                position.alt = 430;
                auto wayPoint = MRWayPoint::wayPointWithGeoPoint(position);
                wayPoint->setName(row.at(column));
                model->addWayPoint(wayPoint);
                wayPoints.insert(wayPoint->name(), wayPoint);
            }
        }
        for (int column = 0; column < 5; ++column) {
            if (column + 1 < 5) {
                link(model, top.at(column), top.at(column + 1));
                link(model, bottom.at(column), bottom.at(column + 1));
            }
            link(model, top.at(column), bottom.at(column));
        }
    }
    void link(const std::shared_ptr<MRModelController> &model, QChar a, QChar b)
    {
        sections.insert(QString(a) + b, model->addSectionFrom(wayPoints.value(a), wayPoints.value(b)));
    }
    static QString walk(const std::shared_ptr<MRRoute> &route)
    {
        QString letters;
        for (const auto &wayPoint : route->arrangedWayPoints())
            letters += wayPoint->name();
        return letters;
    }
    // The way point's place on the map, in the widget's coordinates.
    QPoint widgetPoint(MapView *map, const QString &name) const
    {
        return map->widgetPointFromViewPoint(map->screenPointForGeoPoint(wayPoints.value(name)->geoPosition()))
            .toPoint();
    }
    static void send(QWidget *view, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(point), view->mapToGlobal(QPointF(point)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        QCoreApplication::processEvents();
    }

    QHash<QString, std::shared_ptr<MRWayPoint>> wayPoints;
    QHash<QString, std::shared_ptr<MRSection>> sections;
};

} // namespace LayoutRouteWindowTestsFile

using namespace LayoutRouteWindowTestsFile;

// The user selects a route in the routes panel and edits it from the Route menu: the editor
// shows the route with a pin at each end; the end pin dragged onto a way point off the route
// reroutes the route there, with the detour shown while the pin moves; Done stores the new
// course in the route.
TEST_F(LayoutRouteWindowTest, EditRouteDragsTheEndPinOntoAnotherWayPoint)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    addNetwork(document);
    const auto model = document->modelController();
    auto route = std::make_shared<MRRoute>();
    MRRoute::Sections path;
    for (const QString &pair : {QStringLiteral("AB"), QStringLiteral("BC"), QStringLiteral("CD"), QStringLiteral("DE")})
        path.append(sections.value(pair));
    route->setSequence(MRSequence::sequenceWithStart(wayPoints.value(QStringLiteral("A")), path));
    route->setName(QStringLiteral("Ridge walk"));
    model->addRoute(route);

    // The route is selected in the routes panel of the sources pane.
    std::shared_ptr<DocumentSourceController> sources;
    ASSERT_TRUE(waitUntil([&] {
        sources = document->panelHost().sourceController();
        return sources && !sources->isClosed() && sources->view()->isVisible();
    }));
    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    QTableView *table = sources->routesBrowser() ? sources->routesBrowser()->routesTableView() : nullptr;
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->model()->rowCount() == 1; }));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return document->map().previewRoute() == route; }));

    // Route ▸ Edit Route.
    ASSERT_TRUE(choose(QStringLiteral("editRoute:")));
    const auto panel = std::dynamic_pointer_cast<MRLayoutRoutePanelController>(document->panelHost().layoutRoutePanelController());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->finishButton() && panel->finishButton()->isVisible(); }));
    EXPECT_EQ(panel->mode(), MRLayoutRoutePanelController::ModifyRouteMode);
    EXPECT_EQ(map->interactionMode(), MapView::MVDelegateMode);
    EXPECT_EQ(map->toolbar().toolbar(), panel->toolbarView());
    int pins = 0;
    for (const auto &marker : map->markers().allMarkers())
        pins += panel->isOwnMarker(marker) ? 1 : 0;
    EXPECT_EQ(pins, 2);
    ASSERT_TRUE(waitUntil([&] { return map->visibleElements().visibleSections() && map->visibleElements().visibleSections()->size() == sections.size(); }));
    EXPECT_TRUE(waitUntil([&] { return map->preview().previewRoute() == panel->layoutRoute(); }));
    map->repaint();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("layout-route-edit"));

    // The end pin goes from E to H, as a hand drags it.
    const QPoint from = widgetPoint(map, QStringLiteral("E"));
    const QPoint to = widgetPoint(map, QStringLiteral("H"));
    send(map, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step)
        send(map, QEvent::MouseMove, from + (to - from) * step / 10, Qt::LeftButton);
    // Over H the map shows the detour: the preview is the new course, drawn over the route.
    EXPECT_NE(panel->detourSequence(), nullptr);
    EXPECT_NE(document->map().previewRoute(), panel->layoutRoute());
    map->repaint();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("layout-route-detour-preview"));
    send(map, QEvent::MouseButtonRelease, to, Qt::NoButton);

    const QString detoured = walk(panel->layoutRoute());
    EXPECT_TRUE(detoured.startsWith(QLatin1Char('A')) && detoured.endsWith(QLatin1Char('H'))) << detoured.toStdString();
    EXPECT_EQ(walk(route), QStringLiteral("ABCDE"));
    // The map takes the new course as its preview a moment later.
    EXPECT_TRUE(waitUntil([&] { return map->preview().previewRoute() == panel->layoutRoute(); }));
    map->repaint();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("layout-route-detoured"));

    QTest::mouseClick(panel->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->isClosed(); }));
    EXPECT_EQ(walk(route), detoured);
    EXPECT_EQ(model->routes().size(), 1);
    EXPECT_EQ(model->selectedRoute(), route);
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), route->identifier());
    EXPECT_EQ(map->modeState().interactionModeDelegate(), nullptr);
    EXPECT_TRUE(map->markers().allMarkers().isEmpty());
    // Undo from the Edit menu takes the whole edit back.
    ASSERT_TRUE(waitUntil([&] { return document->undoManager() && document->undoManager()->canUndo(); }));
    ASSERT_TRUE(choose(QStringLiteral("undo:")));
    EXPECT_EQ(walk(route), QStringLiteral("ABCDE"));
}
