#include "WindowSuite.h"

#include "DocumentSourceController.h"
#include "GeoViewPackage/MapView.h"
#include "ImportExport/RouteCourseImportController.h"
#include "ImportExport/RouteCourseUploadController.h"
#include "ImportExport/RouteExchangeSwitchPanel.h"
#include "LocationsBrowserController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRWayPoint.h"
#include "ShotSupport.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// Each command is reached the way a user reaches it: the menu item by its label, the window's
// toolbar, the buttons under the map and in the side panels.
namespace CommandReachTestsFile {

using namespace windowsuite;

class CommandReachTest : public WindowSuiteTest
{
protected:
    // The visible dialog with a label that reads the text; nullptr when none shows.
    static QDialog *alertSaying(const QString &text)
    {
        QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
        if (!alert)
            return nullptr;
        for (const QLabel *label : alert->findChildren<QLabel *>()) {
            if (label->text() == text)
                return alert;
        }
        return nullptr;
    }

    // A way point placed with the Route menu's tool where the user clicks, then the Select tool.
    void placeWayPoint(const std::shared_ptr<MyDocument> &document, QPoint point)
    {
        ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), MyDocument::PlaceWayPointsTool));
        const qsizetype before = wayPointCount(document);
        clickMap(document, point);
        ASSERT_EQ(wayPointCount(document), before + 1);
        ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), MyDocument::SelectionTool));
    }
};

// Edit ▸ Delete is offered only while there is something it would delete: greyed in a new
// document, enabled for the way point the user clicked, which it then deletes.
TEST_F(CommandReachTest, EditDeleteIsOfferedForTheMapsSelectionAndDeletesIt)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    clickMap(document, {300, 300});
    EXPECT_FALSE(choose(QStringLiteral("delete:"))) << "nothing is selected";

    placeWayPoint(document, {300, 300});
    const auto model = document->modelController();
    const auto wayPoint = model->wayPoints().constFirst();
    // A click beside it leaves nothing selected; a click on it selects it.
    clickMap(document, {450, 200});
    ASSERT_TRUE(waitUntil([&] { return model->selectedWayPoints().isEmpty(); }));
    EXPECT_FALSE(choose(QStringLiteral("delete:")));
    clickMap(document, mapPointForPlace(document->mapView(), wayPoint->geoPosition()));
    ASSERT_TRUE(waitUntil([&] { return model->selectedWayPoints().contains(wayPoint); }));
    EXPECT_TRUE(choose(QStringLiteral("delete:")));
    EXPECT_TRUE(waitUntil([&] { return wayPointCount(document) == 0; }));
    EXPECT_FALSE(choose(QStringLiteral("delete:"))) << "the deleted way point took the selection with it";
}

// With the map's keyboard focus but nothing selected on it, Edit ▸ Delete goes on to the route
// the routes browser shows, and deletes it.
TEST_F(CommandReachTest, EditDeleteWithTheMapFocusedDeletesTheRouteTheBrowserShows)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto route = addSelectedRoute(document, QStringLiteral("Over the hill"));
    ASSERT_NE(route, nullptr);
    // The route's last way point is still selected on the map from laying the route out.
    document->modelController()->setSelectedWayPoints({});
    document->modelController()->setSelectedSections({});
    document->mapView()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return document->mapView()->hasFocus(); }));
    EXPECT_TRUE(choose(QStringLiteral("delete:")));
    EXPECT_TRUE(waitUntil([&] { return !document->modelController()->routes().contains(route); }));
}

// Route ▸ Play Back Track is offered while the window shows a track, and then plays it.
TEST_F(CommandReachTest, PlayBackTrackIsOfferedForAShownTrackAndPlaysIt)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(choose(QStringLiteral("playbackCourse:"))) << "no track is shown";
    EXPECT_EQ(document->mapView()->trackAnimations().runningAnimationCount(), 0u);

    ASSERT_NE(addSelectedRoute(document, QStringLiteral("Along the river")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return menuItem(QStringLiteral("playbackCourse:")) && choose(QStringLiteral("playbackCourse:")); }));
    EXPECT_TRUE(waitUntil([&] { return document->mapView()->trackAnimations().runningAnimationCount() > 0; }));
}

// The buttons under the map offer the tools the Route menu offers: with the Activities panel
// shown, "Way Points" places way points and "Sections" lays out sections.
TEST_F(CommandReachTest, TheEditingToolButtonsWorkWhileTheActivitiesPanelShows)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto sources = document->panelHost().sourceController();
    ASSERT_NE(sources, nullptr);
    ASSERT_NE(sources->activitiesButton(), nullptr);
    QTest::mouseClick(sources->activitiesButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return document->panelHost().sourceController() && document->panelHost().sourceController()->diaryBrowser(); }));
    ASSERT_TRUE(waitForWindowToSettle(document));

    platform::SegmentedControl *tools = document->windowSetup().mapViewModeTools();
    ASSERT_NE(tools, nullptr);
    for (const unsigned long tool : {MyDocument::PlaceWayPointsTool, MyDocument::LayoutSectionsTool}) {
        SCOPED_TRACE(tool);
        QAction *item = menuItem(QStringLiteral("takeSelectedToolFrom:"), int(tool));
        ASSERT_NE(item, nullptr);
        for (QMenu *menu : menuPath(item))
            platform::ResponderChain::validateMenu(menu);
        EXPECT_TRUE(item->isEnabled());
        EXPECT_TRUE(tools->isEnabledForSegment(int(tool))) << "the button beside a working menu item";
    }
    saveSettledShot(document->documentWindow(), QStringLiteral("command-reach-activities-tools"));

    QTest::mouseClick(tools->segmentButton(MyDocument::PlaceWayPointsTool), Qt::LeftButton);
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::PlaceWayPointsTool);
    EXPECT_EQ(document->mapView()->interactionMode(), MapView::MVPlaceWaypointsMode);
    clickMap(document, {250, 300});
    clickMap(document, {450, 300});
    EXPECT_EQ(wayPointCount(document), 2);

    QTest::mouseClick(tools->segmentButton(MyDocument::LayoutSectionsTool), Qt::LeftButton);
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::LayoutSectionsTool);
    EXPECT_EQ(document->mapView()->interactionMode(), MapView::MVLayoutSectionMode);
}

// "More Apps" in the window's toolbar: the shipped store page is a placeholder, which no
// browser is sent to, so the user is told rather than left with a click that did nothing.
TEST_F(CommandReachTest, MoreAppsSaysWhenNoStorePageCanBeShown)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(clickToolbarItem(document, MRDocumentToolbar::AppStoreToolbarItemIdentifier));
    QDialog *alert = alertSaying(QStringLiteral("The store page cannot be shown"));
    ASSERT_NE(alert, nullptr);
    saveSettledShot(alert, QStringLiteral("command-reach-more-apps"));
    QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("defaultButton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !alert->isVisible(); }));
}

// "Nearby" opens the route portal search beside the map. A search of portals this copy has no
// address of says so under the portal choice, at once and after each click of "Search"; the
// pane's upload button brings the upload panel.
TEST_F(CommandReachTest, NearbySearchSaysWhyNoRoutesComeAndTheUploadButtonShowsTheUploadPanel)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(clickToolbarItem(document, MyDocument::RoutesNearbyToolbarItemIdentifier));
    std::shared_ptr<RouteCourseImportController> search;
    ASSERT_TRUE(waitUntil([&] {
        const auto &exchange = document->panelHost().routeExchangeSwitchPanelController();
        search = exchange ? exchange->downloadController() : nullptr;
        return search && search->searchStatusField() && search->searchStatusField()->isVisible();
    }));
    const QString why =
        QStringLiteral("No route portal can be asked: this copy of Moravel has no address of the chosen portals.");
    EXPECT_EQ(search->searchStatusField()->text(), why);
    ASSERT_TRUE(waitForWindowToSettle(document));
    saveSettledShot(document->documentWindow(), QStringLiteral("command-reach-nearby-search"));

    auto *searchButton = search->importPane()->findChild<QPushButton *>(QStringLiteral("searchButton"));
    ASSERT_NE(searchButton, nullptr);
    EXPECT_EQ(searchButton->text(), QStringLiteral("Search"));
    search->searchStatusField()->clear();
    QTest::mouseClick(searchButton, Qt::LeftButton);
    EXPECT_TRUE(search->searchStatusField()->isVisible());
    EXPECT_EQ(search->searchStatusField()->text(), why);

    const auto exchange = document->panelHost().routeExchangeSwitchPanelController();
    ASSERT_NE(exchange->uploadButton(), nullptr);
    QTest::mouseClick(exchange->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return exchange->uploadController() && !exchange->uploadController()->isClosed(); }));
    EXPECT_TRUE(exchange->uploadButton()->isChecked());
}

// The way-point browser's selection is the map's: Edit ▸ Delete removes the way point chosen in
// its list.
TEST_F(CommandReachTest, EditDeleteRemovesTheWayPointChosenInTheWayPointBrowser)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    placeWayPoint(document, {300, 300});
    placeWayPoint(document, {450, 250});
    ASSERT_TRUE(choose(QStringLiteral("showLocationsBrowser:")));
    std::shared_ptr<LocationsBrowserController> browser;
    QTableView *table = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        browser = document->panelHost().locationsBrowser();
        table = browser && browser->contentView() ? browser->contentView()->findChild<QTableView *>() : nullptr;
        return table && table->isVisible() && table->model() && table->model()->rowCount() == 2;
    }));
    EXPECT_FALSE(choose(QStringLiteral("delete:"))) << "opening the browser clears the selection";

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    const auto model = document->modelController();
    ASSERT_TRUE(waitUntil([&] { return model->selectedWayPoints().size() == 1; }));
    const auto chosen = model->selectedWayPoints().constFirst();
    EXPECT_TRUE(choose(QStringLiteral("delete:")));
    ASSERT_TRUE(waitUntil([&] { return wayPointCount(document) == 1; }));
    EXPECT_FALSE(model->wayPoints().contains(chosen));
    EXPECT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));
}

} // namespace CommandReachTestsFile
