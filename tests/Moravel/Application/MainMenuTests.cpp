#include "WindowSuite.h"

#include "Document/MoravelLaunch.h"
#include "Document/PreferenceController.h"
#include "GeoViewPackage/MapView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "ShotSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace MainMenuTestsFile {

using namespace windowsuite;

// Every command the application controller, the document controller, the route document, the
// map view and the panels offer as a menu command.
const QStringList &menuActions()
{
    static const QStringList actions{
        // application and documents
        "newDocument:", "openDocument:", "performClose:", "saveDocument:", "saveDocumentAs:",
        "revertDocumentToSaved:", "printDocument:", "terminate:", "undo:", "redo:", "performMiniaturize:",
        // the route document's commands, as its validation knows them
        "importFromFile:", "exportRouteAsGPX:", "exportRouteAsKML:", "exportRouteAsTCX:", "exportRouteAsPDF:",
        "exportRouteCheckpointsAsText:", "exportWayPointsAsGPX:", "sendGPXToGPSUnit:", "importWorkoutsFromGPSUnit:",
        "importWorkoutsFromiPhone:", "importWorkoutsWithDeviceSync:", "sendKMLToGoogleEarth:", "showDocumentSettings:",
        "showMapModelMergePanelController:", "showRoutesBrowser:", "showPersonalPreferences:", "showActivitiesBrowser:",
        "showLocationsBrowser:", "showNearbyTracks:", "trimSelectionFromActiveTrackController:",
        "removeSelectionFromActiveTrackController:", "editRoute:", "duplicateAndEditRoute:", "addRunLogEntry:",
        "playbackRoute:", "playbackCourse:", "removeRedundant:", "removeElevationForSelection:", "compressSelection:", "delete:",
        "duplicate:", "synchronize:", "showWayPointInInternet:", "setSectionRating:", "setSectionLabelDisplay:",
        "setBackgroundMapSource:", "changeBackgroundMaps:", "takeSelectedToolFrom:",
        // the map view
        "copy:", "paste:", "zoomIn:", "zoomOut:", "zoomToFit:", "zoomToCurrentLocation:",
    };
    return actions;
}

// The application controller's commands, reached through items titled with their names.
const QStringList &controllerCommands()
{
    static const QStringList commands{
        "showShortcuts:", "showTutorials:", "showFAQ:", "showForum:", "showWebSite:", "showNews:",
        "showOnlineHelp:", "sendToFriend:", "sendFeedback:", "showVersionHistory:", "showPreferencePanel:",
        "showDiaryWindow:", "showTrainingPlan:", "showTrackEditorPanel:", "showAboutWindow:",
    };
    return commands;
}

// The developer menu's commands, present only while debugging.
const QStringList &developerActions()
{
    static const QStringList actions{"lookupRouteDebugMode:", "debugGenerateRoutes:"};
    return actions;
}

void collectItems(QMenu *menu, QList<QAction *> &items)
{
    for (QAction *item : menu->actions()) {
        if (item->menu())
            collectItems(item->menu(), items);
        else if (!item->isSeparator())
            items.append(item);
    }
}

QList<QAction *> allItems(QMenu *menu)
{
    QList<QAction *> items;
    if (menu)
        collectItems(menu, items);
    return items;
}

class MainMenuTest : public WindowSuiteTest
{
};

TEST_F(MainMenuTest, EveryMenuCommandHasAnItemAndEveryItemReachesATarget)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // The map has the keyboard, as after a click into it, and the clipboard has text to paste.
    document->mapView()->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("47.3, 8.5"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == document->mapView(); }));

    const auto controller = running().controller;
    QStringList missing;
    for (const QString &action : menuActions()) {
        if (!menuItem(action))
            missing << action;
    }
    // Items dispatched by title: the table built at wake-up turns each into its command.
    QStringList dispatched;
    controller->menuItemActions()->enumerateAllObjectsUsingBlock(
        [&](const std::shared_ptr<MenuItemElement> &element) { dispatched << element->action(); });
    for (const QString &command : controllerCommands()) {
        if (!dispatched.contains(command))
            missing << command;
    }
    EXPECT_TRUE(missing.isEmpty()) << "without item: " << missing.join(QLatin1Char(' ')).toStdString();

    QStringList untargeted;
    for (QAction *item : allItems(platform::Application::mainMenu())) {
        const QString action = platform::ResponderChain::itemAction(item);
        if (action.isEmpty() || !platform::ResponderChain::targetForAction(action))
            untargeted << item->text() + QStringLiteral(" (") + action + QLatin1Char(')');
    }
    EXPECT_TRUE(untargeted.isEmpty()) << "without target: " << untargeted.join(QStringLiteral(", ")).toStdString();
    for (const QString &command : controllerCommands())
        EXPECT_TRUE(controller->respondsToOperation(command)) << command.toStdString();
}

TEST_F(MainMenuTest, TheDeveloperMenuOfTheLayoutIsRemovedUnlessDebugging)
{
    std::unique_ptr<QMenu> layout(MoravelLaunch::loadMainMenu());
    ASSERT_NE(layout, nullptr);
    QStringList inLayout;
    for (QAction *item : allItems(layout.get()))
        inLayout << platform::ResponderChain::itemAction(item);
    for (const QString &action : menuActions() + developerActions())
        EXPECT_TRUE(inLayout.contains(action)) << action.toStdString();

    QStringList titles;
    for (QAction *item : platform::Application::mainMenu()->actions())
        titles << item->text();
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Route", "Window", "Help"}));
    for (const QString &action : developerActions())
        EXPECT_EQ(menuItem(action), nullptr) << action.toStdString();
}

TEST_F(MainMenuTest, ItemsShowLocalisedTitlesAndTheDesktopsStandardKeys)
{
    struct Expected
    {
        const char *action;
        const char *title;
        QKeySequence::StandardKey key;
        const char *fallback;
    };
    const Expected table[] = {
        {"newDocument:", "New", QKeySequence::New, ""},
        {"openDocument:", "Open…", QKeySequence::Open, ""},
        {"saveDocument:", "Save", QKeySequence::Save, ""},
        {"saveDocumentAs:", "Save As…", QKeySequence::SaveAs, "Ctrl+Shift+S"},
        {"performClose:", "Close", QKeySequence::Close, "Ctrl+W"},
        {"undo:", "Undo", QKeySequence::Undo, ""},
        {"redo:", "Redo", QKeySequence::Redo, "Ctrl+Shift+Z"},
        {"copy:", "Copy", QKeySequence::Copy, ""},
        {"paste:", "Paste", QKeySequence::Paste, ""},
        {"delete:", "Delete", QKeySequence::Delete, ""},
        {"printDocument:", "Print…", QKeySequence::Print, ""},
        {"terminate:", "Quit Moravel", QKeySequence::Quit, "Ctrl+Q"},
    };
    for (const Expected &expected : table) {
        SCOPED_TRACE(expected.action);
        QAction *item = menuItem(QString::fromLatin1(expected.action));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QString::fromUtf8(expected.title));
        // The desktop's own binding; where it binds none, the usual key of Linux desktops.
        const QList<QKeySequence> bound = QKeySequence::keyBindings(expected.key);
        if (!bound.isEmpty())
            EXPECT_EQ(item->shortcuts(), bound);
        else
            EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(expected.fallback)));
    }
    // The preferences have a key even where the desktop binds none.
    QAction *preferences = controllerItem(QStringLiteral("showPreferencePanel:"));
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->text(), QStringLiteral("Preferences…"));
    EXPECT_FALSE(preferences->shortcut().isEmpty());
}

TEST_F(MainMenuTest, TheMapToolsShowTheKeysTheMapTakesAndTheSelectedTool)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // Tool, the map's interaction mode for it.
    const std::pair<int, unsigned long> tools[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
    for (const auto &[tool, mode] : tools) {
        SCOPED_TRACE(tool);
        QAction *item = menuItem(QStringLiteral("takeSelectedToolFrom:"), tool);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), QKeySequence(QString(MapViewKeyboard::keycharForInteractionMode(mode)).toUpper()));
        // The key stays with the map, which takes it itself.
        EXPECT_EQ(item->shortcutContext(), Qt::WidgetShortcut);
        ASSERT_TRUE(choose(item));
        EXPECT_EQ(document->documentToolbar().selectedTool(), static_cast<unsigned long>(tool));
        EXPECT_EQ(document->mapView()->interactionMode(), mode);
    }
    // Opening the menu checks the selected tool's item only.
    choose(menuItem(QStringLiteral("takeSelectedToolFrom:"), 3));
    choose(menuItem(QStringLiteral("editRoute:")));
    for (int tool = 0; tool <= 4; ++tool)
        EXPECT_EQ(menuItem(QStringLiteral("takeSelectedToolFrom:"), tool)->isChecked(), tool == 3) << tool;

    // The map's own key still selects its tool.
    document->mapView()->setFocus();
    QTest::keyClick(document->mapView(), Qt::Key_S);
    EXPECT_TRUE(waitUntil([&] { return document->documentToolbar().selectedTool() == 0; }));
}

TEST_F(MainMenuTest, DocumentWindowsShowTheMainMenuInTheirMenuBar)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<QMainWindow *>(document->documentWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->menuBar(), nullptr);
    EXPECT_EQ(window->menuBar()->actions(), platform::Application::mainMenu()->actions());
    EXPECT_TRUE(window->menuBar()->isVisible());
}

// A click on the menu bar's File opens the menu and chooses nothing, even when the menu pops up
// with its New item under the pointer; a press dragged onto New and let go there chooses it.
TEST_F(MainMenuTest, AClickOnAMenuTitleOpensTheMenuEvenWithAnItemUnderThePointer)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<QMainWindow *>(document->documentWindow());
    ASSERT_NE(window, nullptr);
    QMenuBar *bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    QAction *newItem = menuItem(QStringLiteral("newDocument:"));
    ASSERT_NE(newItem, nullptr);
    QMenu *fileMenu = menuPath(newItem).last();
    ASSERT_NE(fileMenu, nullptr);
    const qsizetype before = platform::DocumentController::sharedDocumentController()->documents().size();

    const QPoint title = bar->actionGeometry(fileMenu->menuAction()).center();
    const QPoint pressed = bar->mapToGlobal(title);
    struct Case
    {
        const char *name;
        QPoint releaseOffset;
        bool chooses;
    };
    for (const Case &test : {Case{"a click", QPoint(0, 0), false}, Case{"a press dragged onto New", QPoint(0, 12), true}}) {
        SCOPED_TRACE(test.name);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(title), QPointF(pressed), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        ASSERT_TRUE(waitUntil([&] { return fileMenu->isVisible(); }));
        // The menu pops up over the title, its New item where the release comes.
        const QPoint released = pressed + test.releaseOffset;
        fileMenu->move(released - fileMenu->actionGeometry(newItem).center());
        if (test.releaseOffset != QPoint()) {
            QMouseEvent move(QEvent::MouseMove, QPointF(fileMenu->mapFromGlobal(released)), QPointF(released),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(fileMenu, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(fileMenu->mapFromGlobal(released)), QPointF(released),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(fileMenu, &release);
        if (test.chooses) {
            EXPECT_TRUE(waitUntil([&] {
                return platform::DocumentController::sharedDocumentController()->documents().size() == before + 1;
            }));
        } else {
            EXPECT_TRUE(fileMenu->isVisible());
            EXPECT_EQ(platform::DocumentController::sharedDocumentController()->documents().size(), before);
            fileMenu->hide();
            ASSERT_TRUE(waitUntil([&] { return !fileMenu->isVisible(); }));
        }
    }
}

TEST_F(MainMenuTest, ThePreferencesOpenFromTheEditMenuAndItsKey)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    QAction *item = controllerItem(QStringLiteral("showPreferencePanel:"));
    ASSERT_NE(item, nullptr);
    const auto controller = PreferenceController::sharedInstance();
    QWidget *preferences = controller.get();
    ASSERT_TRUE(choose(item));
    EXPECT_TRUE(waitUntil([&] { return preferences->isVisible(); }));
    // A panel, not a document window: no menu bar crowds its panes.
    const QMenuBar *bar = controller->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(bar == nullptr || !bar->isVisible() || bar->actions().isEmpty());
    preferences->close(); // the window's close button
    ASSERT_TRUE(waitUntil([&] { return !preferences->isVisible(); }));

    // The key reaches the same command from the document window.
    document->documentWindow()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return document->documentWindow()->isActiveWindow(); }));
    QTest::keySequence(document->documentWindow(), item->shortcut());
    EXPECT_TRUE(waitUntil([&] { return preferences->isVisible(); }));
    preferences->close(); // the window's close button
}

// The preferences' toolbar marks the pane that shows, whether a command opened the window at a
// pane (as the sync alert's button does) or the user clicked the pane's item.
TEST_F(MainMenuTest, ThePreferencesToolbarMarksThePaneThatShows)
{
    ASSERT_NE(newDocument(), nullptr);
    QAction *item = controllerItem(QStringLiteral("showPreferencePanel:"));
    ASSERT_NE(item, nullptr);
    const auto controller = PreferenceController::sharedInstance();
    QWidget *window = controller.get();
    ASSERT_TRUE(choose(item));
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    platform::Toolbar *toolbar = controller->preferencesToolbar();
    ASSERT_NE(toolbar, nullptr);
    // An item is marked by its check, and the style frames the one that has the keyboard focus.
    const auto markedItems = [toolbar] {
        QStringList marked;
        for (platform::ToolbarItem *toolbarItem : toolbar->items()) {
            auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(toolbarItem));
            if (button && button->isChecked())
                marked.append(toolbarItem->itemIdentifier());
            if (button && button->hasFocus())
                marked.append(toolbarItem->itemIdentifier() + QStringLiteral(" (focus)"));
        }
        return marked;
    };
    EXPECT_EQ(markedItems(), QStringList{controller->preferencePane()});

    controller->activateWithPane(QStringLiteral("prefsSync"));
    EXPECT_EQ(controller->preferencePane(), QStringLiteral("prefsSync"));
    EXPECT_EQ(markedItems(), QStringList{QStringLiteral("prefsSync")});

    const QStringList panes = toolbar->itemIdentifiers();
    ASSERT_GE(panes.size(), 2);
    // The last pane first, so that every click moves the mark away from another pane.
    for (const QString &pane : QStringList(panes.crbegin(), panes.crend())) {
        SCOPED_TRACE(pane.toStdString());
        auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(toolbar->itemWithIdentifier(pane)));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return controller->preferencePane() == pane; }));
        EXPECT_EQ(markedItems(), QStringList{pane});
        if (pane == QLatin1String("prefsPersonal")) {
            // The pointer leaves the toolbar, so that the picture shows the mark without the
            // highlight of the item under the pointer.
            QTest::mouseMove(window, window->rect().center());
            moraveltest::saveShot(window, QStringLiteral("preferences-toolbar-personal"));
        }
    }
    window->close();
}

} // namespace MainMenuTestsFile
