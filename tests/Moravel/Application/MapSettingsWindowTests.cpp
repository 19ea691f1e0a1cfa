/*
 * Opens the About window and the map settings pane through their menu commands, and compares what
 * they show with the bundle's entries, the tile server's service list and the user defaults.
 * Windows, menus and animations take their turns of the event loop, so the tests wait for a state
 * before they read or click what depends on it. The two defaults that a choice of map service
 * changes are held by the fixture, which gives each test the same start. Both tests end by opening
 * their window or pane a second time, to show that closing keeps the same controller.
 */
#include "WindowSuite.h"
#include "ShotSupport.h"

#include "Converter/OpenStreetMapServer.h"
#include "Converter/WMSService.h"
#include "GeoViewPackage/MapView.h"
#include "HVBackgroundView.h"
#include "SidePanels/AboutController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "SidePanels/MapSettingsPanelController.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace MapSettingsWindowTestsFile {

using namespace windowsuite;

class MapSettingsWindowTest : public WindowSuiteTest
{
protected:
    void TearDown() override
    {
        // The controller is shared by the whole process, so a window left open by a failed
        // assertion would still be showing in the next test. The qualified call runs QWidget's own
        // close, whatever the controller declares under that name.
        AboutController::sharedInstance()->QWidget::close();
        WindowSuiteTest::TearDown();
    }

    // The application controller's item for the command, dispatched by its title.
    static QAction *controllerItem(const QString &command)
    {
        // Stays null when no element has the command, which the caller has to check; if several
        // have it, the last one enumerated is answered.
        QAction *item = nullptr;
        running().controller->menuItemActions()->enumerateAllObjectsUsingBlock(
            [&](const std::shared_ptr<MenuItemElement> &element) {
                if (element->action() == command)
                    item = element->menuItem();
            });
        return item;
    }

    // As fixture members these exist before SetUp runs and go only after TearDown. Starting the
    // quality at 0 means that the 5 awaited after the choice cannot be a leftover value.
    UserDefaultScope quality{MapSettingsPanelController::DownloadQualityDefaultsKey, 0};
    UserDefaultScope source{OpenStreetMapServer::TileSourceDefaultsKey, QVariant()};
};

} // namespace MapSettingsWindowTestsFile

using namespace MapSettingsWindowTestsFile;

// The Help menu's About item shows the About window with the program's version, its rights
// notice and the credits; closing it only hides it.
TEST_F(MapSettingsWindowTest, TheAboutWindowOpensFromTheHelpMenu)
{
    QAction *item = controllerItem(QStringLiteral("showAboutWindow:"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), platform::Bundle::main().stringsTable(QStringLiteral("MainMenu")).value(QStringLiteral("showAboutWindow")));
    ASSERT_TRUE(choose(item));
    const auto about = AboutController::sharedInstance();
    ASSERT_TRUE(waitUntil([&] { return about->QWidget::isVisible(); }));

    const platform::Bundle &bundle = platform::Bundle::main();
    const QString version = bundle.objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
    // Every string contains the empty one, so without this the label check below would pass on a
    // missing version.
    ASSERT_FALSE(version.isEmpty());
    EXPECT_TRUE(about->versionLabel()->text().contains(version)) << about->versionLabel()->text().toStdString();
    const QString rights = bundle.objectForInfoDictionaryKey(AboutController::CopyrightKey).toString();
    ASSERT_FALSE(rights.isEmpty());
    EXPECT_EQ(about->copyrightLabel()->text(), rights);
    EXPECT_TRUE(about->creditsView()->toPlainText().contains(QStringLiteral("OpenStreetMap")));
    EXPECT_EQ(about->nameLabel()->text(), bundle.objectForInfoDictionaryKey(platform::Bundle::NameKey).toString());
    EXPECT_EQ(about->backgroundView()->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(about->windowTitle(), bundle.stringsTable(AboutController::NibName).value(QStringLiteral("aboutWindowTitle")));
    moraveltest::saveShot(about.get(), QStringLiteral("about-window"));

    about->QWidget::close(); // the window's close button
    ASSERT_TRUE(waitUntil([&] { return !about->QWidget::isVisible(); }));
    ASSERT_TRUE(choose(item));
    EXPECT_TRUE(waitUntil([&] { return about->QWidget::isVisible(); }));
    // Compared with the pointer taken before the close: the second opening reused the controller
    // instead of making a new one.
    EXPECT_EQ(AboutController::sharedInstance(), about);
}

// The View menu's map settings show the pane over the document's panels; the user picks a
// service in its pop-up, which becomes the map's background, and Done hides the pane.
TEST_F(MapSettingsWindowTest, TheMapSettingsPaneChangesTheMapService)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("showDocumentSettings:")));
    const auto settings = std::dynamic_pointer_cast<MapSettingsPanelController>(document->panelHost().preferencesEditorPanelController());
    ASSERT_NE(settings, nullptr);
    QWidget *pane = settings->contentView();
    DocumentStackedPaneController *panes = document->panelHost().paneController();
    // The clicks below need a pane at rest, so being visible is not enough: it must also be the
    // active one with its animation over.
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible() && panes->activePane() == pane && !panes->isAnimating(); }));

    const auto services = OpenStreetMapServer::sharedServer()->services();
    ASSERT_GE(services.size(), 2);
    platform::PopUpButton *popUp = settings->mapSourcesMenu();
    QMenu *menu = popUp->popUpMenu();
    // One action per service lets index 1 stand for the same service in both lists; the identifier
    // and name checks below confirm the order.
    ASSERT_EQ(menu->actions().size(), services.size());
    QAction *chosen = menu->actions().at(1);

    // The pop-up's menu runs its own loop while it is open: the click into it comes from there.
    bool clicked = false;
    // Queued before the click that opens the menu, because that click may not return until the
    // menu has closed. The lambda uses the test's locals by reference, so the test must not end
    // before it has run.
    QTimer::singleShot(0, [&] {
        if (waitUntil([&] { return menu->isVisible(); }, 2000)) {
            moraveltest::saveShot(menu, QStringLiteral("map-settings-menu"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            clicked = true;
        } else {
            // A menu that did not show within 2000 ms is closed and clicked stays false, so the
            // wait below fails.
            menu->close();
        }
    });
    QTest::mouseClick(popUp, Qt::LeftButton, {}, popUp->rect().center());
    ASSERT_TRUE(waitUntil([&] { return clicked && !menu->isVisible(); }));

    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    EXPECT_TRUE(waitUntil([&] { return defaults.integerForKey(MapSettingsPanelController::DownloadQualityDefaultsKey) == 5; }));
    EXPECT_EQ(defaults.stringForKey(OpenStreetMapServer::TileSourceDefaultsKey), services.at(1)->identifier());
    EXPECT_EQ(popUp->text(), services.at(1)->name());
    // The map loads its background anew, now from the chosen service.
    const bool tilesShown = waitUntil([&] {
        const auto &images = document->mapView()->backgroundImages();
        return images && !images->isEmpty();
    });
    EXPECT_TRUE(tilesShown);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("map-settings-pane"));

    QTest::mouseClick(settings->closeButton(), Qt::LeftButton);
    // The pane's visibility is read just once afterwards, so the animation has to be over first.
    EXPECT_TRUE(waitUntil([&] { return panes->activePane() != pane && !panes->isAnimating(); }));
    EXPECT_FALSE(pane->isVisible());
    // The same command shows the same pane again.
    ASSERT_TRUE(choose(QStringLiteral("showDocumentSettings:")));
    EXPECT_TRUE(waitUntil([&] { return panes->activePane() == pane; }));
    EXPECT_EQ(document->panelHost().preferencesEditorPanelController(), settings);
}
