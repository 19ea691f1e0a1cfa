#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"
#include "ShotSupport.h"

#include "Diary/MRWorkoutGraphViewController.h"
#include "GeoViewPackage/MapView.h"
#include "HVGraph2Row.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "SidePanels/MRVSplitView.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QTest>

namespace WorkoutGraphWindowTestsFile {

using namespace windowsuite;

// A hilly track of twelve points near Zurich, imported as a route.
const char *const HillRouteGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a route planner" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Uetliberg loop</name><trkseg>
    <trkpt lat="47.3700" lon="8.5000"><ele>410</ele></trkpt>
    <trkpt lat="47.3710" lon="8.5040"><ele>450</ele></trkpt>
    <trkpt lat="47.3720" lon="8.5080"><ele>520</ele></trkpt>
    <trkpt lat="47.3730" lon="8.5120"><ele>600</ele></trkpt>
    <trkpt lat="47.3740" lon="8.5160"><ele>680</ele></trkpt>
    <trkpt lat="47.3750" lon="8.5200"><ele>720</ele></trkpt>
    <trkpt lat="47.3760" lon="8.5240"><ele>700</ele></trkpt>
    <trkpt lat="47.3770" lon="8.5280"><ele>640</ele></trkpt>
    <trkpt lat="47.3780" lon="8.5320"><ele>560</ele></trkpt>
    <trkpt lat="47.3790" lon="8.5360"><ele>500</ele></trkpt>
    <trkpt lat="47.3800" lon="8.5400"><ele>450</ele></trkpt>
    <trkpt lat="47.3810" lon="8.5440"><ele>420</ele></trkpt>
  </trkseg></trk>
</gpx>
)";

class WorkoutGraphWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults::standard().setBool(true, MRWorkoutGraphViewController::ConditionallyShowsKey);
    }

    // The point in the rows view at the fraction of its width, halfway up.
    static QPoint rowsPoint(HVGraph2RowsView *rows, double fraction)
    {
        return {int(rows->width() * fraction), rows->height() / 2};
    }
};

} // namespace WorkoutGraphWindowTestsFile

using namespace WorkoutGraphWindowTestsFile;

// The user imports a hilly route: the pane under the map opens with its altitude profile. A drag
// over the profile selects a stretch of the route (the map marks it), Shift-Right widens it, and
// the Delete key takes the selected points out of the route.
TEST_F(WorkoutGraphWindowTest, TheRoutesProfileShowsUnderTheMapAndItsStretchesAreSelectedAndDeleted)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(importRoutes(document, HillRouteGPX, 1));
    std::shared_ptr<MRRoute> route;
    ASSERT_TRUE(waitUntil([&] {
        route = document->map().previewRoute();
        return route && document->hiliteTrackController()->arrangedObjects().size() == 12;
    }, 10000));

    auto pane = std::dynamic_pointer_cast<MRWorkoutGraphViewController>(document->map().workoutGraphViewController());
    ASSERT_NE(pane, nullptr) << "the document window made the real pane";
    HVGraph2View *graph = pane->graphView();
    ASSERT_NE(graph, nullptr);
    // The content change opens the pane at once and draws the profile a second later.
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible() && graph->rowWithIdentifier("altitude") != nullptr; }, 8000));
    EXPECT_FALSE(pane->splitView()->isCollapsed());
    const QRect mapFrame = document->mapView()->geometry();
    const QPoint graphTop = graph->mapTo(graph->window(), QPoint(0, 0));
    EXPECT_GE(graphTop.y(), document->mapView()->mapTo(graph->window(), QPoint(0, mapFrame.height())).y())
        << "the graph lies under the map";
    EXPECT_EQ(graph->sortedDataPoints().size(), 12);
    graph->updateData();
    moraveltest::saveShot(graph->window(), QStringLiteral("workout-graph-pane"));

    // A drag from a quarter to the middle of the profile selects that stretch of the route.
    HVGraph2RowsView *rows = graph->rowsView();
    ASSERT_NE(rows, nullptr);
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, rowsPoint(rows, 0.25));
    QTest::mouseMove(rows, rowsPoint(rows, 0.4));
    QTest::mouseMove(rows, rowsPoint(rows, 0.55));
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, rowsPoint(rows, 0.55));
    platform::IndexList selected;
    ASSERT_TRUE(waitUntil([&] {
        selected = document->hiliteTrackController()->selectionIndexes();
        return selected.size() >= 2;
    })) << selected.size();
    std::sort(selected.begin(), selected.end());
    EXPECT_GT(selected.first(), 0);
    EXPECT_LT(selected.last(), 11);
    ASSERT_NE(document->mapView()->preview().hiliteTrack(), nullptr) << "the map marks the selected stretch";
    EXPECT_EQ(qsizetype(document->mapView()->preview().hiliteTrack()->count()), selected.size());
    moraveltest::saveShot(graph->window(), QStringLiteral("workout-graph-selection"));

    // Shift-Right takes one more point into the stretch.
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Right, Qt::ShiftModifier);
    platform::IndexList widened;
    ASSERT_TRUE(waitUntil([&] {
        widened = document->hiliteTrackController()->selectionIndexes();
        return widened.size() == selected.size() + 1;
    })) << widened.size();

    // Delete takes the selected points (inside the route) out of it.
    const qsizetype before = qsizetype(route->routePointProxiesTrack()->count());
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_TRUE(waitUntil([&] {
        return qsizetype(route->routePointProxiesTrack()->count()) == before - widened.size();
    })) << route->routePointProxiesTrack()->count();
    // The pane follows the shorter route once the change settles.
    EXPECT_TRUE(waitUntil([&] { return graph->sortedDataPoints().size() == before - widened.size(); }, 8000));
}
