#include "WindowSuite.h"

#include "Document/MRDocumentMessages.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVDownloadManager3.h"
#include "HVExtendedArrayController.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "LocalHttpServer.h"
#include "MRModelController.h"
#include "SidePanels/LoadProgressViewController.h"
#include "SidePanels/LocationsBrowserController.h"
#include "SidePanels/ModelInspectorController.h"

#include "Platform/Foundation/Bundle.h"

#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace SidePanelWindowTestsFile {

using namespace windowsuite;

class SidePanelWindowTest : public WindowSuiteTest
{
protected:
    void TearDown() override
    {
        if (const auto inspector = ModelInspectorController::sharedController())
            inspector->hideWindow(nullptr);
        WindowSuiteTest::TearDown();
    }

    static HVActionToolbarItem *toolbarItem(MRPanelEditorController *panel, const QString &identifier)
    {
        HVActionToolbar *toolbar = panel ? panel->toolbarView() : nullptr;
        for (auto *item : toolbar ? toolbar->items() : QList<HVActionToolbarItem *>())
            if (item->identifier() == identifier)
                return item;
        return nullptr;
    }
    static void click(QWidget *view) { QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center()); }
    static QStringList inspectorGroups()
    {
        QStringList groups;
        const auto inspector = ModelInspectorController::sharedController();
        for (const auto &row : inspector ? inspector->selectionInspector()->content()
                                         : QList<std::shared_ptr<HVLabelGridViewItem>>())
            if (row->contentViewType() == HVModelDisplayGroupHeaderType)
                groups << row->identifier();
        return groups;
    }
};

} // namespace SidePanelWindowTestsFile

using namespace SidePanelWindowTestsFile;

// The way-point browser as the Window menu opens it: a click on the map and the panel's Add
// button make a way point there, which the list shows and the inspector describes.
TEST_F(SidePanelWindowTest, TheWayPointBrowserAddsAWayPointWhereTheMapWasClicked)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("showLocationsBrowser:")));
    const auto browser = document->panelHost().locationsBrowser();
    ASSERT_NE(browser, nullptr);
    QTableView *table = browser->wayPointsTableView();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->isVisible(); }));
    EXPECT_EQ(table->model()->rowCount(), 0);

    clickMap(document, {300, 250});
    HVActionToolbarItem *add = toolbarItem(browser.get(), QStringLiteral("addWayPoint"));
    ASSERT_NE(add, nullptr);
    click(add);
    ASSERT_EQ(wayPointCount(document), 1);
    EXPECT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));
    EXPECT_EQ(document->modelController()->selectedWayPoint(), document->modelController()->wayPoints().constFirst());

    // Add shows the inspector on the new way point.
    const auto inspector = ModelInspectorController::sharedController();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(waitUntil([&] { return inspector->QWidget::isVisible(); }));
    EXPECT_TRUE(waitUntil([] { return inspectorGroups() == QStringList{QStringLiteral("waypoint")}; }))
        << inspectorGroups().join(QLatin1Char(',')).toStdString();

    // A second Add with the way point selected in the list makes no second one.
    table->selectRow(0);
    click(add);
    EXPECT_EQ(wayPointCount(document), 1);
}

// The Window menu's inspector item shows the inspector for the front document; with nothing
// selected it says so, and its close button only hides it.
TEST_F(SidePanelWindowTest, TheInspectorOpensFromTheMenuAndHidesOnClose)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("showInfoPane:")));
    const auto inspector = ModelInspectorController::sharedController();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(waitUntil([&] { return inspector->QWidget::isVisible(); }));
    EXPECT_EQ(inspector->observedDocument(), document.get());
    EXPECT_EQ(inspector->emptyInspector()->parentWidget(), inspector->centralWidget());
    auto *empty = inspector->emptyInspector()->findChild<QLabel *>(QStringLiteral("emptyInspectorLabel"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), platform::Bundle::main().stringsTable(QString()).value(QStringLiteral("noSelection")));

    inspector->QWidget::close();
    EXPECT_FALSE(inspector->QWidget::isVisible());
    EXPECT_EQ(ModelInspectorController::sharedController(), inspector);
    ASSERT_TRUE(choose(QStringLiteral("showInfoPane:")));
    EXPECT_TRUE(waitUntil([&] { return inspector->QWidget::isVisible(); }));
}

// The document window's download overlay follows the main download manager: while downloads of
// a batch are pending it shows how many of them have finished, and it hides once none is left.
TEST_F(SidePanelWindowTest, TheProgressOverlayCountsABatchOfDownloads)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *overlay = dynamic_cast<LoadProgressViewController *>(document->messages().loadProgressViewController().get());
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(overlay->progressBar(), nullptr);
    EXPECT_TRUE(overlay->progressBar()->isHidden());

    // The overlay counts every download of the shared manager: the batch starts once what earlier
    // windows asked for (map tiles, elevation look-ups) has ended.
    ASSERT_TRUE(waitUntil([] { return HVDownloadManager3::mainManager()->count() == 0; }, 30000));
    // Two servers that hold their answers until the test lets them go: the overlay, which polls
    // the manager's count every 2 s, sees the five pending, then two of them answered, then none.
    LocalHttpServer first;
    LocalHttpServer second;
    LocalHttpServer::TileBehaviour held;
    held.stall = true;
    first.serveZXYTiles(QStringLiteral("/t"));
    second.serveZXYTiles(QStringLiteral("/t"));
    first.setDefaultTileBehaviour(held);
    second.setDefaultTileBehaviour(held);
    QTemporaryDir folder;
    int finished = 0;
    for (int index = 0; index < 5; ++index) {
        const LocalHttpServer &server = index < 2 ? first : second;
        HVDownloadManager3::mainManager()->downloadURL(QUrl(server.address(QStringLiteral("/t/3/%1/1.png").arg(index))),
                                                       folder.filePath(QStringLiteral("file%1").arg(index)), 0,
                                                       [&finished](const auto &...) { ++finished; });
    }
    ASSERT_TRUE(waitUntil([&] { return first.stalledTileCount() == 2 && second.stalledTileCount() == 3; }, 20000));
    // At least the batch: the new document's own map may ask for a download of its own meanwhile.
    ASSERT_TRUE(waitUntil([&] { return overlay->count() >= 5; }, 20000)) << overlay->count();

    first.releaseStalledTiles();
    EXPECT_TRUE(waitUntil([&] { return finished == 2; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return !overlay->progressBar()->isHidden() && overlay->progress() >= 2; }, 20000));
    EXPECT_GE(overlay->count(), 5u);
    EXPECT_FALSE(overlay->textField()->text().isEmpty());

    second.releaseStalledTiles();
    EXPECT_TRUE(waitUntil([&] { return finished == 5; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return overlay->progressBar()->isHidden(); }, 20000));
    EXPECT_TRUE(overlay->textField()->text().isEmpty());
    EXPECT_EQ(overlay->count(), 0u);
}
