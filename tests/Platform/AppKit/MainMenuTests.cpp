/*
 * Shows one application-wide menu tree in the bars of several windows and checks how its items are
 * enabled and fired. Before a menu shows or a shortcut fires, the item's action is looked up
 * through the responder chain: the focused Editor says whether it responds to it and may then
 * still refuse the item. A triggered item ends in Editor::performAction, which records it. As the
 * menu is shared, MenuFixture installs a fresh tree for each test, and tests that rely on the
 * chain call activate() first.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/AppKit/WindowController.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace platform;
using moraveltest::runMainLoopUntil;

namespace MainMenuTests {

// The focus widget of the test windows: performs and validates the actions it is given.
class Editor : public QWidget, public Responder, public MenuItemValidation
{
public:
    // A plain QWidget has the policy NoFocus; this one accepts the focus by Tab and by click.
    Editor() { setFocusPolicy(Qt::StrongFocus); }
    // An action missing here has no handler at all, while one in both handled and disabled has a
    // handler that refuses it. Either way the item ends up disabled.
    QSet<QString> handled;
    QSet<QString> disabled;
    QStringList performed;
    // Counts the questions asked, whatever the answer, so a test can prove that a validation took
    // place.
    int validations = 0;

    bool respondsToAction(const QString &action) const override { return handled.contains(action); }
    void performAction(const QString &action, QObject *) override { performed.append(action); }
    bool validateMenuItem(QAction *item) override
    {
        ++validations;
        return !disabled.contains(ResponderChain::itemAction(item));
    }
};

// A fresh main menu for each test: File (Export, Save) and Edit (Copy).
struct MenuFixture
{
    // The order of the items matters to the tests, which reach some of them by index: File is menu
    // 0, and Save is item 1 within it.
    MenuFixture()
    {
        auto *root = new QMenu;
        file = root->addMenu(QStringLiteral("File"));
        exportItem = file->addAction(QStringLiteral("Export"));
        ResponderChain::setItemAction(exportItem, QStringLiteral("export:"));
        exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        save = file->addAction(QStringLiteral("Save"));
        ResponderChain::setItemAction(save, QStringLiteral("save:"));
        edit = root->addMenu(QStringLiteral("Edit"));
        copy = edit->addAction(QStringLiteral("Copy"));
        ResponderChain::setItemAction(copy, QStringLiteral("copy:"));
        Application::setMainMenu(root);
        window.setCentralWidget(editor = new Editor);
        window.resize(300, 200);
    }
    // The body of a destructor runs before the members are destroyed, so the main window is reset
    // while window still exists.
    ~MenuFixture() { Application::setMainWindow(nullptr); }

    // Brings the editor into the responder chain and returns false if the window does not become
    // active or the focus does not arrive in time. Callers assert on it, since validation would
    // otherwise find no editor to ask.
    bool activate()
    {
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only within the active window, so activation is awaited
        // before the focus is set.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        editor->setFocus();
        return runMainLoopUntil([&] { return editor->hasFocus(); });
    }

    WindowController window;
    Editor *editor = nullptr;
    QMenu *file = nullptr;
    QMenu *edit = nullptr;
    QAction *exportItem = nullptr;
    QAction *save = nullptr;
    QAction *copy = nullptr;
};

} // namespace MainMenuTests

using namespace MainMenuTests;

TEST(MainMenuTests, EveryWindowShowsTheSameTreeAndFollowsItsChanges)
{
    MenuFixture f;
    WindowController other;
    QMenuBar *first = Application::showMainMenuInWindow(&f.window);
    QMenuBar *second = Application::showMainMenuInWindow(&other);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Application::showMainMenuInWindow(&f.window), first) << "one bar per window";
    EXPECT_EQ(f.window.menuBar(), first);
    const QList<QAction *> titles = Application::mainMenu()->actions();
    EXPECT_EQ(titles.size(), 2);
    // The lists compare action pointers, so this proves that the bars share the very items of the
    // main menu and hold no copies.
    EXPECT_EQ(first->actions(), titles);
    EXPECT_EQ(second->actions(), titles);

    // A menu added later, and one removed, show in both bars.
    QMenu *help = Application::mainMenu()->addMenu(QStringLiteral("Help"));
    EXPECT_EQ(first->actions().last(), help->menuAction());
    EXPECT_EQ(second->actions().last(), help->menuAction());
    Application::mainMenu()->removeAction(f.edit->menuAction());
    // Two menus, plus Help, minus Edit, makes two again.
    EXPECT_EQ(first->actions().size(), 2);
    EXPECT_FALSE(second->actions().contains(f.edit->menuAction()));

    // A renamed or disabled item is the same item in every window.
    f.save->setText(QStringLiteral("Sichern"));
    EXPECT_EQ(first->actions().first()->menu()->actions().at(1)->text(), QStringLiteral("Sichern"));

    // A new tree replaces the old one in every bar.
    auto *replacement = new QMenu;
    replacement->addMenu(QStringLiteral("Window"));
    Application::setMainMenu(replacement);
    EXPECT_EQ(Application::mainMenu(), replacement);
    EXPECT_EQ(first->actions(), replacement->actions());
    EXPECT_EQ(second->actions(), replacement->actions());
}

TEST(MainMenuTests, MenusAreValidatedThroughTheChainAsTheyShow)
{
    MenuFixture f;
    Application::showMainMenuInWindow(&f.window);
    ASSERT_TRUE(f.activate());
    f.editor->handled = {"export:", "copy:"};
    f.editor->disabled = {"copy:"};

    // Emitting the signal stands in for opening the menu, which would need a popup on screen.
    Q_EMIT f.file->aboutToShow();
    EXPECT_TRUE(f.exportItem->isEnabled());
    EXPECT_FALSE(f.save->isEnabled()) << "nobody saves";
    EXPECT_TRUE(f.copy->isEnabled()) << "the Edit menu has not shown yet";
    Q_EMIT f.edit->aboutToShow();
    EXPECT_FALSE(f.copy->isEnabled());

    // Items added later, in a submenu given later still, are validated and send their actions.
    auto *recent = new QMenu(QStringLiteral("Recent"));
    QAction *recentItem = f.file->addAction(QStringLiteral("Open Recent"));
    // The item was added without a submenu and gets one afterwards, so the menu has to be noticed
    // after the item's own arrival.
    recentItem->setMenu(recent);
    QAction *clear = recent->addAction(QStringLiteral("Clear Menu"));
    ResponderChain::setItemAction(clear, QStringLiteral("clearRecentDocuments:"));
    Q_EMIT f.file->aboutToShow();
    Q_EMIT recent->aboutToShow();
    // The editor does not respond to this action yet. Adding it to handled changes nothing by
    // itself; the next aboutToShow asks again.
    EXPECT_FALSE(clear->isEnabled());
    f.editor->handled.insert(QStringLiteral("clearRecentDocuments:"));
    Q_EMIT recent->aboutToShow();
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_EQ(f.editor->performed, QStringList{"clearRecentDocuments:"});
}

TEST(MainMenuTests, ShortcutsAreValidatedBeforeTheyFire)
{
    MenuFixture f;
    Application::showMainMenuInWindow(&f.window);
    ASSERT_TRUE(f.activate());
    f.editor->handled = {"export:"};

    // Disabled by an earlier validation, the item is asked again when its key is pressed.
    f.exportItem->setEnabled(false);
    // Qt does not fire the shortcut of a disabled action, so the item has to be validated and
    // enabled before the key is matched.
    QTest::keyClick(f.editor, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(f.editor->performed, QStringList{"export:"});
    EXPECT_GT(f.editor->validations, 0);

    // And the other way round: an enabled item whose target now refuses does not fire.
    f.editor->disabled = {"export:"};
    QTest::keyClick(f.editor, Qt::Key_E, Qt::ControlModifier);
    // Still the one entry from the first key press.
    EXPECT_EQ(f.editor->performed.size(), 1);
    EXPECT_FALSE(f.exportItem->isEnabled());

    // The result counts the items that have this key, not those left enabled: Export is still
    // refused by the editor and yet counts as 1. No item of the fixture has Ctrl+Q.
    EXPECT_EQ(MainMenu::shared().validateItemsForKey(QKeyCombination(Qt::CTRL, Qt::Key_E)), 1);
    EXPECT_EQ(MainMenu::shared().validateItemsForKey(QKeyCombination(Qt::CTRL, Qt::Key_Q)), 0);
}
