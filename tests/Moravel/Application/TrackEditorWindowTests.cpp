#include "WindowSuite.h"
#include "Document/MRDocumentSelection.h"
#include "Document/MRDocumentMap.h"
#include "ShotSupport.h"

#include "ImportExport/RouteCourseImportController.h"
#include "MRModelController.h"
#include "MenuItemElement.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/RoutesBrowserController.h"
#include "SidePanels/TrackEditorController.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace TrackEditorWindowTestsFile {

using namespace windowsuite;

// Two routes and a track near Zurich.
const char *const RoutesGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a route planner" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><name>North ridge</name>
    <rtept lat="47.3700" lon="8.5400"><ele>410</ele></rtept>
    <rtept lat="47.3750" lon="8.5450"><ele>450</ele></rtept>
    <rtept lat="47.3800" lon="8.5500"><ele>480</ele></rtept>
    <rtept lat="47.3850" lon="8.5520"><ele>500</ele></rtept>
  </rte>
  <rte><name>Lake shore</name>
    <rtept lat="47.3500" lon="8.5400"><ele>406</ele></rtept>
    <rtept lat="47.3400" lon="8.5500"><ele>406</ele></rtept>
  </rte>
  <trk><name>Forest track</name><trkseg>
    <trkpt lat="47.3600" lon="8.5600"><ele>500</ele></trkpt>
    <trkpt lat="47.3620" lon="8.5650"><ele>520</ele></trkpt>
  </trkseg></trk>
</gpx>
)";

class TrackEditorWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }
    void TearDown() override
    {
        if (TrackEditorController *editor = running().controller->trackEditorController())
            editor->QWidget::close();
        WindowSuiteTest::TearDown();
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }

    void importRoutes(const std::shared_ptr<MyDocument> &document)
    {
        ASSERT_TRUE(WindowSuiteTest::importRoutes(document, RoutesGPX, 3));
    }

    // The Window menu's item of the application's track-editor command.
    static QAction *trackEditorItem()
    {
        QAction *found = nullptr;
        running().controller->menuItemActions()->enumerateAllObjectsUsingBlock(
            [&](const std::shared_ptr<MenuItemElement> &element) {
                if (element->action() == QStringLiteral("showTrackEditorPanel:"))
                    found = element->menuItem();
            });
        EXPECT_NE(found, nullptr);
        return found;
    }

    static void clickRow(QTableView *table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
        QCoreApplication::processEvents();
    }

};

} // namespace TrackEditorWindowTestsFile

using namespace TrackEditorWindowTestsFile;

// The user selects a route in the routes panel and opens the track editor from the Window menu:
// it lists the route's points and is named after it; clicking a row selects that point on the
// map, and the window's Remove button takes a point out of the route.
TEST_F(TrackEditorWindowTest, TheWindowMenuOpensTheEditorOnTheSelectedRoutesPoints)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    importRoutes(document);
    std::shared_ptr<DocumentSourceController> sources;
    ASSERT_TRUE(waitUntil([&] {
        sources = document->panelHost().sourceController();
        return sources && !sources->isClosed() && sources->view()->isVisible();
    }));
    // The import shows its last route in the routes panel, a turn later.
    ASSERT_TRUE(waitUntil([&] {
        return sources->currentPanelIndex() == DocumentSourceController::RoutesPanelIndex && sources->routesBrowser()
               && sources->routesBrowser()->selectedRoute();
    }));
    QTableView *routes = sources->routesBrowser()->routesTableView();
    ASSERT_TRUE(waitUntil([&] { return routes->isVisible() && routes->model()->rowCount() == 3; }));
    int ridge = -1;
    for (int row = 0; row < 3; ++row)
        if (routes->model()->index(row, 0).data().toString() == QStringLiteral("North ridge"))
            ridge = row;
    ASSERT_GE(ridge, 0);
    clickRow(routes, ridge);
    const auto route = document->map().previewRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->name(), QStringLiteral("North ridge"));
    const qsizetype pointCount = qsizetype(route->routePointProxiesTrack()->count());
    ASSERT_GE(pointCount, 4);
    // The document's track controller shows the route's points.
    EXPECT_TRUE(waitUntil([&] { return document->hiliteTrackController()->arrangedObjects().size() == pointCount; }))
        << document->hiliteTrackController()->arrangedObjects().size() << " of " << pointCount;

    ASSERT_TRUE(choose(trackEditorItem()));
    TrackEditorController *editor = running().controller->trackEditorController();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->QWidget::isVisible(); }));
    EXPECT_EQ(editor->trackPointsArrayController(), document->hiliteTrackController());
    QTableView *table = editor->tableView();
    ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() == pointCount; }));
    EXPECT_TRUE(waitUntil([&] { return editor->windowTitle() == QStringLiteral("North ridge"); }));
    // The editor is a tool window: the document stays the one the user works on.
    EXPECT_EQ(MyDocument::mainDocument(), document);

    // The first row is the route's start: the map selects that way point.
    clickRow(table, 0);
    EXPECT_EQ(document->hiliteTrackController()->selectionIndexes(), platform::IndexList{0});
    EXPECT_TRUE(waitUntil([&] { return document->selection().selectedWayPoint() == route->startWayPoint(); }));
    // The last row, its end.
    clickRow(table, int(pointCount - 1));
    EXPECT_EQ(document->hiliteTrackController()->selectionIndexes(), platform::IndexList{pointCount - 1});
    EXPECT_TRUE(waitUntil([&] { return document->selection().selectedWayPoint() == route->lastWayPoint(); }));
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    moraveltest::saveShot(editor, QStringLiteral("track-editor"));

    // The second row goes from the route with the window's Remove button; the table follows.
    clickRow(table, 1);
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return qsizetype(route->routePointProxiesTrack()->count()) == pointCount - 1; }));
    EXPECT_TRUE(waitUntil([&] { return table->model()->rowCount() == pointCount - 1; }));

    // Closing the window closes the editor; the menu makes a new one.
    editor->QWidget::close();
    EXPECT_TRUE(waitUntil([] { return running().controller->trackEditorController() == nullptr; }));
    ASSERT_TRUE(choose(trackEditorItem()));
    ASSERT_NE(running().controller->trackEditorController(), nullptr);
    EXPECT_TRUE(waitUntil([] { return running().controller->trackEditorController()->QWidget::isVisible(); }));
}
