#include "Document/AppController.h"
#include "Document/MoravelLaunch.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace MainMenuLayoutTestsFile {

QStringList topLevelTitles()
{
    QStringList titles;
    for (QAction *item : platform::Application::mainMenu()->actions())
        titles << item->text();
    return titles;
}

// The application's own layout, as start-up loads it, with the controller's wake-up steps that
// shape it: the developer menu goes unless debugging, the titles are localised after the walk.
TEST(MainMenuLayout, theDeveloperMenuStaysOnlyWhileDebuggingAndTitlesAreLocalisedAfterTheWalk)
{
    // What the test changes of the process goes back afterwards: later tests of this executable
    // run with the test bundle, no debugging and an empty main menu.
    struct Restore
    {
        QString bundle = platform::Bundle::main().name();
        bool debugging = platform::debugEnabled();
        ~Restore()
        {
            platform::Bundle::setMainBundleName(bundle);
            platform::setDebugEnabled(debugging);
            platform::Application::setMainMenu(new QMenu);
        }
    } restore;
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    for (const bool debugging : {false, true}) {
        SCOPED_TRACE(debugging);
        platform::setDebugEnabled(debugging);
        QMenu *menu = MoravelLaunch::loadMainMenu();
        ASSERT_NE(menu, nullptr);
        platform::Application::setMainMenu(menu);
        ASSERT_EQ(topLevelTitles().last(), QStringLiteral("developer"));

        const auto controller = std::make_shared<AppController>();
        controller->setupMenuItemActions();
        controller->optionallyShowDebugMenu();
        controller->setupLocalisation();

        QStringList expected{"File", "Edit", "View", "Route", "Window", "Help"};
        if (debugging)
            expected << QStringLiteral("Developer");
        EXPECT_EQ(topLevelTitles(), expected);
        // The walk saw the layout's titles: "showFAQ" performs showFAQ:, whatever it shows now.
        QStringList actions;
        QAction *faq = nullptr;
        controller->menuItemActions()->enumerateAllObjectsUsingBlock(
            [&](const std::shared_ptr<MenuItemElement> &element) {
                actions << element->action();
                if (element->action() == QLatin1String("showFAQ:"))
                    faq = element->menuItem();
            });
        EXPECT_TRUE(actions.contains(QStringLiteral("showPreferencePanel:")));
        EXPECT_TRUE(actions.contains(QStringLiteral("debugUnitTest:")));
        ASSERT_NE(faq, nullptr);
        EXPECT_EQ(faq->text(), QStringLiteral("Frequently Asked Questions"));
        EXPECT_EQ(platform::ResponderChain::itemAction(faq), HVAppController::HandleMenuItemAction);
    }
}

} // namespace MainMenuLayoutTestsFile
