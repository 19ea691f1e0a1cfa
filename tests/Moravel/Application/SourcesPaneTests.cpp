#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"
#include "ShotSupport.h"

#include "ImportExport/RouteCourseImportController.h"
#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "SidePanels/MapModelMergePanelController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/RoutesBrowserController.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace SourcesPaneTestsFile {

using namespace windowsuite;

// Two routes and a track near Zurich.
const char *const TwoRoutesGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a route planner" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><name>North ridge</name>
    <rtept lat="47.3700" lon="8.5400"><ele>410</ele></rtept>
    <rtept lat="47.3750" lon="8.5450"><ele>450</ele></rtept>
    <rtept lat="47.3800" lon="8.5500"><ele>480</ele></rtept>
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

class SourcesPaneTest : public WindowSuiteTest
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

    // The routes of the file come in through the File menu's import and its pane's Import button.
    void importRoutes(const std::shared_ptr<MyDocument> &document)
    {
        const QString path = folder.filePath(QStringLiteral("Routes.gpx"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TwoRoutesGPX);
        file.close();
        ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
        ASSERT_TRUE(answerFileDialog(QStringLiteral("importOpenPanel"), path));
        // The file has a track: the user says it is a route too.
        QPushButton *asRoutes = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->isVisible())
                    asRoutes = dialog->findChild<QPushButton *>(QStringLiteral("alternateButton"));
            }
            return asRoutes != nullptr;
        }));
        asRoutes->click();
        QPushButton *import = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            const auto pane = document->panelHost().routeCourseImportController();
            import = pane && pane->importFilePane()
                         ? pane->importFilePane()->findChild<QPushButton *>(QStringLiteral("importButton"))
                         : nullptr;
            return import && import->isVisible();
        }));
        import->click();
        ASSERT_TRUE(waitUntil([&] {
            return document->modelController()->routes().size() == 3 && !document->panelHost().routeCourseImportController();
        }, 15000));
    }

    // The sources pane shown in the document window's left column, once it is there.
    static std::shared_ptr<DocumentSourceController> shownSources(const std::shared_ptr<MyDocument> &document)
    {
        std::shared_ptr<DocumentSourceController> sources;
        waitUntil([&] {
            sources = document->panelHost().sourceController();
            return sources && !sources->isClosed() && sources->view()->isVisible();
        });
        return sources;
    }

    static QTableView *routesTable(const std::shared_ptr<DocumentSourceController> &sources)
    {
        RoutesBrowserController *browser = sources ? sources->routesBrowser() : nullptr;
        return browser ? browser->routesTableView() : nullptr;
    }

    static void clickRow(QTableView *table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
        QCoreApplication::processEvents();
    }

    // Clicks the row that shows the name now: the list may be arranged again while the imported
    // routes are measured, and a user clicks what is under the pointer at that moment.
    static void clickRowShowing(QTableView *table, const QString &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 0).data().toString() == name) {
                clickRow(table, row, modifiers);
                return;
            }
        }
        ADD_FAILURE() << "no row shows " << name.toStdString();
    }

    QTemporaryDir folder;
};

} // namespace SourcesPaneTestsFile

using namespace SourcesPaneTestsFile;

// A new window opens on the activities panel; the user's choice of the routes panel shows the
// document's routes and is what the next window opens on.
TEST_F(SourcesPaneTest, TheLeftColumnShowsTheSourcesPaneAndItsRoutesButtonListsTheRoutes)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto sources = shownSources(document);
    ASSERT_NE(sources, nullptr);
    EXPECT_TRUE(document->documentWindow()->isAncestorOf(sources->view()));
    EXPECT_EQ(sources->currentPanelIndex(), DocumentSourceController::ActivitiesPanelIndex);
    EXPECT_TRUE(sources->activitiesButton()->isChecked());
    EXPECT_EQ(sources->activitiesButton()->text(), QStringLiteral("Activities"));

    importRoutes(document);
    sources = shownSources(document);
    ASSERT_NE(sources, nullptr);
    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    ASSERT_NE(sources->routesBrowser(), nullptr);
    EXPECT_TRUE(sources->routesButton()->isChecked());
    EXPECT_FALSE(sources->activitiesButton()->isChecked());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(DocumentSourceController::IndexOfDefaultViewKey), 1);

    QTableView *table = routesTable(sources);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->model()->rowCount() == 3; }));
    QStringList names;
    for (int row = 0; row < 3; ++row)
        names.append(table->model()->index(row, 0).data().toString());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Forest track"), QStringLiteral("Lake shore"), QStringLiteral("North ridge")}));
    // The routes panel's commands are in the toolbar over the map.
    EXPECT_TRUE(document->mapView()->isEditable());

    // The next window opens on the routes panel.
    const auto second = newDocument();
    ASSERT_NE(second, nullptr);
    const auto secondSources = shownSources(second);
    ASSERT_NE(secondSources, nullptr);
    EXPECT_EQ(secondSources->currentPanelIndex(), DocumentSourceController::RoutesPanelIndex);
    EXPECT_NE(secondSources->routesBrowser(), nullptr);
}

// The tracks button shows the network-merge panel, which lists the sections selected or changed
// while it is open; going back to the routes closes it.
TEST_F(SourcesPaneTest, TheTracksButtonShowsTheMergePanelListingTheSelectedSection)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    importRoutes(document);
    auto sources = shownSources(document);
    ASSERT_NE(sources, nullptr);
    // The import shows its last route in the routes panel, a turn later.
    ASSERT_TRUE(waitUntil([&] { return sources->currentPanelIndex() == DocumentSourceController::RoutesPanelIndex; }));
    QTest::mouseClick(sources->tracksButton(), Qt::LeftButton);
    EXPECT_TRUE(sources->tracksButton()->isChecked());
    auto sectionsTable = [&]() -> QTableView * {
        auto *merge = dynamic_cast<MapModelMergePanelController *>(sources->mapModelMergeEditor());
        return merge ? merge->mergeSectionsTableView() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return sectionsTable() && sectionsTable()->isVisible(); }));
    EXPECT_TRUE(document->documentWindow()->isAncestorOf(sectionsTable()));
    // It lists what changes or is selected while it is open: nothing yet, then the section the
    // user selects on the map.
    EXPECT_EQ(sectionsTable()->model()->rowCount(), 0);
    const auto sections = document->modelController()->sections();
    ASSERT_FALSE(sections.isEmpty());
    document->modelController()->setSelectedSection(sections.first());
    EXPECT_TRUE(waitUntil([&] { return sectionsTable()->model()->rowCount() == 1; }));

    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    EXPECT_EQ(sources->mapModelMergeEditor(), nullptr);
    ASSERT_NE(routesTable(sources), nullptr);
    EXPECT_TRUE(waitUntil([&] { return routesTable(sources)->isVisible(); }));
}

// Clicking a route previews it and makes it the document's selected route; a second route
// with Ctrl leaves no single route to preview, yet the document's routes take both.
TEST_F(SourcesPaneTest, SelectingARoutePreviewsItAndTwoRoutesPreviewNone)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    importRoutes(document);
    auto sources = shownSources(document);
    ASSERT_NE(sources, nullptr);
    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    QTableView *table = routesTable(sources);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->model()->rowCount() == 3; }));
    const QString first = table->model()->index(0, 0).data().toString();
    const QString second = table->model()->index(1, 0).data().toString();
    clickRowShowing(table, first);
    RoutesBrowserController *browser = sources->routesBrowser();
    const auto route = browser->selectedRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->name(), first);
    EXPECT_EQ(document->map().previewRoute(), route);
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), route->identifier());
    EXPECT_EQ(document->routesController()->selectedObjects(), platform::ObjectList{route});
    // The check points of the route are listed below it.
    EXPECT_GE(browser->routeCheckPointsTableView()->model()->rowCount(), 2);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("sources-pane-routes"));

    clickRowShowing(table, second, Qt::ControlModifier);
    EXPECT_EQ(browser->selectedRoutes().size(), 2);
    EXPECT_EQ(browser->selectedRoute(), nullptr);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    EXPECT_EQ(document->mapView()->preview().previewRoute(), nullptr);
    EXPECT_EQ(browser->routeCheckPointsTableView()->model()->rowCount(), 0);
    EXPECT_EQ(document->routesController()->selectedObjects().size(), 2);

    // Back to the activities and again to the routes: the route remembered is selected again.
    clickRowShowing(table, first);
    QTest::mouseClick(sources->activitiesButton(), Qt::LeftButton);
    EXPECT_EQ(sources->routesBrowser(), nullptr);
    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    ASSERT_NE(sources->routesBrowser(), nullptr);
    EXPECT_EQ(sources->routesBrowser()->selectedRoute(), route);
}

// The window's toolbar marks the browser that the left column shows, whether the pane's own
// buttons or the toolbar chose it.
TEST_F(SourcesPaneTest, TheToolbarMarksTheBrowserThePanesOwnButtonsChose)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto sources = shownSources(document);
    ASSERT_NE(sources, nullptr);
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    ASSERT_NE(toolbar, nullptr);
    const struct
    {
        QPushButton *(DocumentSourceController::*button)() const;
        QString item;
    } steps[] = {
        {&DocumentSourceController::routesButton, MyDocument::RoutesToolbarItemIdentifier},
        {&DocumentSourceController::tracksButton, MyDocument::TracksToolbarItemIdentifier},
        {&DocumentSourceController::activitiesButton, MyDocument::ActivitiesToolbarItemIdentifier},
        {&DocumentSourceController::tracksButton, MyDocument::TracksToolbarItemIdentifier},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.item.toStdString());
        QPushButton *button = (sources.get()->*step.button)();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(toolbar->selectedItemIdentifier(), step.item);
    }
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("sources-pane-tracks-toolbar"));
}
