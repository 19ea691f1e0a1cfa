/*
 * Exercises the menu controller on a small menu bar: items are registered under identifiers, and
 * new top-level menus are then placed relative to them. Each insertion goes through the identifier
 * lookup, so a later registration under the same identifier also moves the place of insertion. The
 * remaining tests cover collections kept per context, dynamic titles refreshed when menu tracking
 * begins, and localisation that asks the caller first and the kit's table second. A fresh fixture
 * per test or case keeps the menus apart.
 */
#include "HVApplicationMenuController.h"
#include "MenuItem+HVKitAdditions.h"

#include "TestSupport.h"

#include "Platform/AppKit/MenuTracking.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// A main menu "File Edit Window" with its items registered; the controller is a fresh one, not
// the shared instance, so that tests do not see each other's menus.
struct MainMenuFixture
{
    // Each submenu's action is registered under its lower-case title, so "Edit" is found as
    // "edit". The tests rely on these identifiers.
    MainMenuFixture()
    {
        mainMenu.setTitle("AMainMenu");
        for (const char *title : {"File", "Edit", "Window"}) {
            QMenu *submenu = mainMenu.addMenu(title);
            submenu->addAction(QString(title) + " item");
            controller.registerMenuItem(submenu->menuAction(), QString(title).toLower());
        }
        controller.registerMainMenu(&mainMenu);
    }

    // Reads the live actions of the menu, so the list shows the real order after an insertion.
    QStringList titles() const
    {
        QStringList list;
        for (QAction *item : mainMenu.actions())
            list << item->text();
        return list;
    }

    // Declared before the controller and so destroyed after it, which keeps the registered menu
    // alive for the controller's whole life.
    QMenu mainMenu;
    HVApplicationMenuController controller;
    // Its address serves as the context of an insertion; the value is not used.
    int context = 0;
};

} // namespace

TEST(HVApplicationMenuController, InsertsTopLevelMenusBeforeAndAfterRegisteredOnes)
{
    struct Case
    {
        const char *name;
        bool after;
        const char *other;
        QStringList titles;
    };
    const Case cases[] = {
        {"before the first", false, "file", {"Route", "File", "Edit", "Window"}},
        {"before a middle one", false, "edit", {"File", "Route", "Edit", "Window"}},
        {"after a middle one", true, "edit", {"File", "Edit", "Route", "Window"}},
        {"after the last", true, "window", {"File", "Edit", "Window", "Route"}},
    };
    // A new fixture for each case, because an inserted "Route" would shift the positions that the
    // next case expects.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainMenuFixture f;
        QAction *item = c.after
                            ? f.controller.insertMenuItemWithIdentifierAfter("route", "Route", c.other, &f.context)
                            : f.controller.insertMenuItemWithIdentifierBefore("route", "Route", c.other, &f.context);
        // The item must be there before the checks below follow it. It comes with an empty submenu
        // of the same title and is already registered under its own identifier.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(f.titles(), c.titles);
        EXPECT_EQ(HVKitAdditions::identifier(item), "route");
        ASSERT_NE(item->menu(), nullptr);
        EXPECT_EQ(item->menu()->title(), "Route");
        EXPECT_TRUE(item->menu()->isEmpty());
        EXPECT_EQ(f.controller.menuItemWithIdentifier("route"), item);
    }
}

TEST(HVApplicationMenuController, MissingArgumentsInsertNothing)
{
    MainMenuFixture f;
    // One argument is missing in each of these calls: identifier, title, reference and context in
    // turn. The last one is complete but names a reference that nobody registered.
    EXPECT_EQ(f.controller.insertMenuItemWithIdentifierAfter(QString(), "Route", "edit", &f.context), nullptr);
    EXPECT_EQ(f.controller.insertMenuItemWithIdentifierAfter("route", QString(), "edit", &f.context), nullptr);
    EXPECT_EQ(f.controller.insertMenuItemWithIdentifierAfter("route", "Route", QString(), &f.context), nullptr);
    EXPECT_EQ(f.controller.insertMenuItemWithIdentifierAfter("route", "Route", "edit", nullptr), nullptr);
    EXPECT_EQ(f.controller.insertMenuItemWithIdentifierAfter("route", "Route", "unknown", &f.context), nullptr);
    // A refused insertion leaves neither a menu in the bar nor an entry in the lookup.
    EXPECT_EQ(f.titles(), QStringList({"File", "Edit", "Window"}));
    EXPECT_EQ(f.controller.menuItemWithIdentifier("route"), nullptr);

    HVApplicationMenuController withoutMenu;
    QAction loose("Loose");
    withoutMenu.registerMenuItem(&loose, "loose"); // reported, still registered
    EXPECT_EQ(withoutMenu.menuItemWithIdentifier("loose"), &loose);
    // The reference "loose" is known here, but without a main menu there is no place to insert
    // into.
    EXPECT_EQ(withoutMenu.insertMenuItemWithIdentifierAfter("route", "Route", "loose", &f.context), nullptr);
    EXPECT_EQ(withoutMenu.menuItemWithIdentifier(QString()), nullptr);
}

TEST(HVApplicationMenuController, ASecondRegistrationReplacesTheLookupOnly)
{
    MainMenuFixture f;
    QAction *firstEdit = f.controller.menuItemWithIdentifier("edit");
    QAction *replacement = f.mainMenu.addAction("Help");
    // "edit" now stands for the Help item at the end. The former item loses its entry in the
    // lookup but stays in the menu.
    f.controller.registerMenuItem(replacement, "edit");
    EXPECT_EQ(f.controller.menuItemWithIdentifier("edit"), replacement);
    EXPECT_TRUE(f.mainMenu.actions().contains(firstEdit));
    // Insertion now follows the replacement.
    f.controller.insertMenuItemWithIdentifierBefore("route", "Route", "edit", &f.context);
    // "Route" lands before "Help", the new holder of "edit", and not before the item titled
    // "Edit".
    EXPECT_EQ(f.titles(), QStringList({"File", "Edit", "Window", "Route", "Help"}));
}

TEST(HVApplicationMenuController, ItemsJoinTheCollectionACallerKeepsForTheirContext)
{
    MainMenuFixture f;
    auto collection = std::make_shared<HVApplicationMenuController::MenuItemCollection>();
    // The collection is put in the map before the insertion, under the address that the insertion
    // passes as its context.
    f.controller.contextToMenu()->setObjectForKeyedSubscript(collection, &f.context);
    QAction *route = f.controller.insertMenuItemWithIdentifierAfter("route", "Route", "edit", &f.context);
    int otherContext = 0;
    // A different address is a different context, so this item stays out of the collection and its
    // size remains 1.
    f.controller.insertMenuItemWithIdentifierAfter("other", "Other", "edit", &otherContext);
    ASSERT_EQ(collection->size(), 1);
    EXPECT_EQ(collection->at(0), route);
}

TEST(HVApplicationMenuController, DynamicTitlesAreAskedAgainWhenTrackingBegins)
{
    MainMenuFixture f;
    QMenu *file = f.controller.menuItemWithIdentifier("file")->menu();
    QMenu *edit = f.controller.menuItemWithIdentifier("edit")->menu();
    int asked = 0;
    QAction *dynamic = file->actions().first();
    HVKitAdditions::setDynamicTitleBlock(dynamic, [&](QAction *, const QVariant &) {
        return QString("Undo %1").arg(++asked);
    });
    // Setting the block already asks for the title once, so the counts below start from 1.
    ASSERT_EQ(asked, 1);

    file->popup(QPoint(10, 10));
    EXPECT_TRUE(platform::MenuTracking::isTracking(&f.mainMenu));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dynamic->text(), "Undo 2");
    // Moving on to the next menu of the bar is the same tracking.
    file->hide();
    // The next menu opens before the event loop runs again, which makes this a move within one
    // tracking session. The count therefore stays at 2.
    edit->popup(QPoint(60, 10));
    runMainLoopFor(30);
    EXPECT_EQ(asked, 2);
    edit->hide();
    // The end of tracking is noticed only later in the event loop. Opening a menu before that
    // would count as the same session and would not ask again.
    ASSERT_TRUE(runMainLoopUntil([&] { return !platform::MenuTracking::isTracking(&f.mainMenu); }));

    file->popup(QPoint(10, 10));
    EXPECT_EQ(asked, 3);
    file->hide();
    runMainLoopFor(20);

    // A menu registered in its place takes over; the former is no longer followed.
    QMenu other;
    other.setTitle("AMainMenu");
    // Opening a submenu of the former main menu must no longer ask for titles, so the count stays
    // at 3.
    f.controller.registerMainMenu(&other);
    file->popup(QPoint(10, 10));
    EXPECT_EQ(asked, 3);
    file->hide();
    runMainLoopFor(20);
}

TEST(HVApplicationMenuController, LocalisesWithTheCallersBlockThenTheKitsTable)
{
    MainMenuFixture f;
    QAction *quit = f.controller.menuItemWithIdentifier("file")->menu()->addAction("quitApplication");
    QAction *unknown = f.controller.menuItemWithIdentifier("edit")->menu()->addAction("Zzz unknown");
    QStringList asked;
    // The block receives the present text as the key, and giving the key back unchanged means that
    // it has no translation.
    f.controller.localizeWithLocalizationBlock([&](const QString &key) {
        asked << key;
        if (key == "File")
            return QString("Datei");
        if (key == "quitApplication")
            return QString("Beenden");
        return key;
    });
    // The title of the main menu itself is neither changed nor passed to the block.
    EXPECT_EQ(f.mainMenu.title(), "AMainMenu");
    EXPECT_FALSE(asked.contains("AMainMenu"));
    EXPECT_EQ(f.controller.menuItemWithIdentifier("file")->text(), "Datei");
    EXPECT_EQ(quit->text(), "Beenden") << "the caller's block wins over the kit's table";
    // Neither the block nor the kit's table knows this key, so the text stays as it is.
    EXPECT_EQ(unknown->text(), "Zzz unknown");

    // A key the block gives back unchanged goes to the kit's main-menu table.
    QAction *kitKey = f.controller.menuItemWithIdentifier("window")->menu()->addAction("quitApplication");
    // This block translates nothing, so "quitApplication" falls through to the kit's table and
    // becomes "Quit".
    f.controller.localizeWithLocalizationBlock([](const QString &key) { return key; });
    EXPECT_EQ(kitKey->text(), "Quit");
}
