/*
 * Tests the panel that lists a model's way points by their distance from an origin. Selecting a
 * row or dragging on the map moves the model's origin, the distances follow from it, and the list
 * is sorted anew some time later, so tests advance the clock before they check the order. The
 * fixture sets up the model, the map centre and the shared inspector; a test then opens the
 * browser and works through its array controller, its actions or a GPX file.
 */
#include "SidePanelTestSupport.h"

#include "SidePanels/LocationsBrowserController.h"

#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"

#include "Platform/Foundation/Bundle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace LocationsBrowserControllerTestsFile {

using namespace sidepaneltest;

// The browser with the import alert recorded instead of shown.
class RecordingBrowser : public LocationsBrowserController
{
public:
    using LocationsBrowserController::LocationsBrowserController;
    // Counts the alerts, so that a test can check that a failed import is reported once and no
    // dialog stops the run.
    int importFailures = 0;

protected:
    void showImportFailure() override { ++importFailures; }
};

// The root element is left open here; writeGpx() adds the body and the closing tag. The gpxdata
// prefix has to be declared for the lap elements used in a body.
const QByteArray GpxRoot = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="test" xmlns:gpxdata="http://www.cluetrust.com/XML/GPXDATA/1/0">)";

// Three way points 100 m apart on a line running east, one of them unnamed; A and B end a
// section, so only C may be removed.
class LocationsBrowserControllerTest : public ::testing::Test, public DocumentFixture
{
public:
    LocationsBrowserControllerTest()
    {
        // The panel's texts come from the application's tables.
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        model = document->modelController();
        // With these settings the selection may be empty and adding objects does not select them,
        // so the tests begin with nothing selected.
        for (const auto &controller : {document->wayPointsController(), document->sectionsController()}) {
            controller->setAvoidsEmptySelection(false);
            controller->setSelectsInsertedObjects(false);
        }
        a = routetest::wayPoint(0, 0, QStringLiteral("A"));
        b = routetest::wayPoint(100, 0, QStringLiteral("B"));
        c = routetest::wayPoint(200, 0);
        model->addWayPoints({a, b, c});
        model->addSection(routetest::section(a, b));
        // Lies 50 m beyond the unnamed way point, which gives distances of 50, 150 and 250 m to c,
        // b and a.
        map.setCenterGeoPoint(routetest::at(250, 0));
        ModelInspectorController::setSharedController(inspector);
    }
    ~LocationsBrowserControllerTest() override
    {
        // Null when a test has not opened the browser or has already closed and released it.
        if (browser)
            browser->close();
        // The shared inspector and the bundle name outlive the fixture, so both are reset for the
        // next test.
        ModelInspectorController::setSharedController(nullptr);
        platform::Bundle::setMainBundleName({});
    }

    void open()
    {
        browser = std::make_shared<RecordingBrowser>(document.get());
        browser->open(nullptr);
        advance(0.2); // the deferred reload
    }
    QList<routetest::WayPointPtr> listed() const
    {
        QList<routetest::WayPointPtr> wayPoints;
        // An object of another class would become a null entry and so fail the comparison of the
        // lists.
        for (const auto &object : browser->wayPointsArrayController()->arrangedObjects())
            wayPoints << std::dynamic_pointer_cast<MRWayPoint>(object);
        return wayPoints;
    }
    void selectRow(const routetest::WayPointPtr &wayPoint)
    {
        // A null way point clears the selection.
        browser->wayPointsArrayController()->setSelectedObjects(
            wayPoint ? platform::ObjectList{wayPoint} : platform::ObjectList());
    }
    QString writeGpx(const QByteArray &body)
    {
        // The name is the same each time, so a further call overwrites the file written before.
        const QString path = dir.filePath(QStringLiteral("points.gpx"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(GpxRoot + body + "</gpx>\n");
        return path;
    }

    std::shared_ptr<MRModelController> model;
    routetest::WayPointPtr a, b, c;
    std::shared_ptr<RecordingBrowser> browser;
    std::shared_ptr<sidepaneldoubles::InspectorDouble> inspector = std::make_shared<sidepaneldoubles::InspectorDouble>();
    QTemporaryDir dir;
};

} // namespace LocationsBrowserControllerTestsFile

using namespace LocationsBrowserControllerTestsFile;

TEST_F(LocationsBrowserControllerTest, OpeningListsEveryWayPointNearestToTheMapCentreFirst)
{
    // Selected before opening, to show that opening the browser clears the selection.
    model->setSelectedWayPoint(a);
    open();
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(),
              static_cast<MapViewInteractionDelegate *>(browser.get()));
    EXPECT_TRUE(model->selectedWayPoints().isEmpty());
    EXPECT_EQ(model->originGeoPoint(), map.centerGeoPoint());
    // The unnamed way point is listed too.
    EXPECT_EQ(listed(), (QList<routetest::WayPointPtr>{c, b, a}));
    ASSERT_NE(browser->wayPointsTableView(), nullptr);
    EXPECT_EQ(browser->wayPointsTableView()->model()->rowCount(), 3);

    browser->close();
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
    // Released here so that the destructor does not close the browser a second time.
    browser.reset();
}

TEST_F(LocationsBrowserControllerTest, SelectingARowSelectsTheWayPointAndMovesTheOrigin)
{
    open();
    selectRow(a);
    EXPECT_EQ(model->selectedWayPoints(), (QList<routetest::WayPointPtr>{a}));
    EXPECT_EQ(browser->lastWayPointSelection(), a);
    EXPECT_EQ(model->originGeoPoint().lon, a->geoPosition().lon);
    // Lets the delayed sorting run. From the new origin at a the distances are 0, 100 and 200 m,
    // which turns the order round, and the selected row must survive that.
    advance(2.1);
    EXPECT_EQ(listed(), (QList<routetest::WayPointPtr>{a, b, c}));
    EXPECT_EQ(browser->wayPointsArrayController()->selectedObjects(), (platform::ObjectList{a}));

    // No selection: an all-zero origin, every distance 0.
    selectRow(nullptr);
    for (const auto &wayPoint : {a, b, c})
        EXPECT_EQ(wayPoint->distanceToOrigin(), 0.0);
}

TEST_F(LocationsBrowserControllerTest, AddingWhereAWayPointIsSelectsItInsteadOfMakingOne)
{
    open();
    selectRow(b);
    // Forgets what selecting the row may have recorded, so that only the call made by
    // addWayPoint() counts.
    inspector->shownFor.clear();
    // The selected row gives the place to add at. As b is already there, it is selected and shown
    // in the inspector, and the count stays 3.
    browser->addWayPoint(nullptr);
    EXPECT_EQ(model->wayPoints().size(), 3);
    EXPECT_EQ(model->selectedWayPoint(), b);
    EXPECT_EQ(inspector->shownFor, QList<MyDocument *>{document.get()});

    // Without a selection the last touched point is taken: the map's centre, far from all.
    selectRow(nullptr);
    browser->addWayPoint(nullptr);
    // The centre is 50 m from c, its nearest neighbour, so a fourth way point is made and gets the
    // default name.
    ASSERT_EQ(model->wayPoints().size(), 4);
    EXPECT_EQ(model->selectedWayPoint()->name(), QStringLiteral("No Name"));
}

TEST_F(LocationsBrowserControllerTest, RemovingTakesOnlyFreeWayPointsAndCanBeUndone)
{
    open();
    // A mixed selection: a ends a section and has to stay, while c is free. The action takes the
    // free one and does not refuse the whole selection.
    browser->wayPointsArrayController()->setSelectedObjects({a, c});
    browser->removeSelectedWayPoint(nullptr);
    EXPECT_TRUE(model->containsWayPoint(a.get()));
    EXPECT_FALSE(model->containsWayPoint(c.get()));
    document->hvUndoManager()->undo();
    EXPECT_TRUE(model->containsWayPoint(c.get()));
}

TEST_F(LocationsBrowserControllerTest, ImportingAFileAddsItsWayPointsOrSaysThereWereNone)
{
    open();
    // Lap start points without way points come in as way points.
    const QString laps = writeGpx(R"(<extensions>
      <gpxdata:lap><gpxdata:elapsedTime>600</gpxdata:elapsedTime><gpxdata:startPoint lat="50.01" lon="10.01"/></gpxdata:lap>
      <gpxdata:lap><gpxdata:elapsedTime>600</gpxdata:elapsedTime><gpxdata:startPoint lat="50.02" lon="10.02"/></gpxdata:lap>
    </extensions>)");
    EXPECT_TRUE(browser->importWayPointsFromFile(laps));
    // The three way points of the fixture and one for each of the two laps.
    EXPECT_EQ(model->wayPoints().size(), 5);
    EXPECT_EQ(browser->importFailures, 0);
    ASSERT_NE(browser->lastWayPointSelection(), nullptr);
    // The way point of the last lap in the file is the one left selected.
    EXPECT_DOUBLE_EQ(browser->lastWayPointSelection()->latitude(), 50.02);

    // Two ways to fail: a file that can be read but holds no points, and a file that does not
    // exist. Each returns false, reports once and leaves the model's five way points alone.
    for (const QString &path : {writeGpx("<trk><name>No points</name></trk>"), dir.filePath("missing.gpx")}) {
        EXPECT_FALSE(browser->importWayPointsFromFile(path));
    }
    EXPECT_EQ(browser->importFailures, 2);
    EXPECT_EQ(model->wayPoints().size(), 5);
}

TEST_F(LocationsBrowserControllerTest, ZoomingNeedsWayPointsToZoomTo)
{
    open();
    // Nothing is selected yet, so the actions on a selection are off while those that do not need
    // one are on.
    EXPECT_FALSE(browser->validateAction("zoomToSelection:"));
    EXPECT_TRUE(browser->validateAction("zoomToAll:"));
    EXPECT_TRUE(browser->validateAction("addWayPoint:"));
    EXPECT_TRUE(browser->validateAction("showInfoPane:"));
    EXPECT_FALSE(browser->validateAction("removeSelectedWayPoint:"));
    selectRow(a);
    EXPECT_TRUE(browser->validateAction("zoomToSelection:"));
}

TEST_F(LocationsBrowserControllerTest, DraggingOnTheMapMovesTheOriginAndDeletingIsLeftToTheMap)
{
    open();
    browser->mapViewDuringDragFromLocation(&map, routetest::at(0, 0), routetest::at(100, 0));
    // The origin follows the second position, where the drag has got to, and not the first; the
    // end of the drag moves it once more.
    EXPECT_EQ(model->originGeoPoint(), routetest::at(100, 0));
    browser->mapViewDidDragToLocation(&map, routetest::at(200, 0));
    EXPECT_EQ(model->originGeoPoint(), routetest::at(200, 0));
    // False means that the browser has not dealt with the deletion itself.
    EXPECT_FALSE(browser->deleteForMapView(&map));
}
