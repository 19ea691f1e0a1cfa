/*
 * Checks which menu item a pop-up button holds as its selection, and that a menu's delegate is
 * told before the menu opens. Triggering an item drives the selection and the title of a pop-up,
 * while a pull-down treats its items as plain commands.
 */
#include "Platform/AppKit/MenuDelegate.h"
#include "Platform/AppKit/PopUpButton.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace platform;

namespace {

class CountingMenuDelegate : public MenuDelegate
{
public:
    void menuWillOpen(QMenu *menu) override { opened.append(menu); }
    // One entry for each opening, so a repeated call would show as a second entry.
    QList<QMenu *> opened;
};

} // namespace

TEST(PopUpButtonTest, ChosenItemBecomesTheSelectionAndTheTitleOfAPopUpOnly)
{
    PopUpButton button;
    QMenu *menu = button.popUpMenu();
    ASSERT_NE(menu, nullptr);
    QAction *walk = menu->addAction(QStringLiteral("Walk"));
    menu->addSeparator();
    QAction *ride = menu->addAction(QStringLiteral("Ride"));
    EXPECT_EQ(button.selectedItem(), nullptr);
    EXPECT_EQ(button.indexOfSelectedItem(), -1);

    ride->trigger();
    EXPECT_EQ(button.selectedItem(), ride);
    // The index counts the separator: Walk is 0, the separator 1 and Ride 2.
    EXPECT_EQ(button.indexOfSelectedItem(), 2);
    EXPECT_EQ(button.text(), QStringLiteral("Ride"));

    // An item of another menu selects none.
    QAction stranger(QStringLiteral("Swim"));
    button.selectItem(&stranger);
    EXPECT_EQ(button.selectedItem(), nullptr);
    // The title is brought in line explicitly after the selection was cleared, and is empty
    // without a selected item.
    button.synchronizeTitleAndSelectedItem();
    EXPECT_EQ(button.text(), QString());

    // A pull-down button keeps the title it was given.
    button.setPullsDown(true);
    button.setText(QStringLiteral("Actions"));
    walk->trigger();
    EXPECT_EQ(button.selectedItem(), nullptr);
    EXPECT_EQ(button.text(), QStringLiteral("Actions"));

    // A new menu starts without a selection.
    button.setPullsDown(false);
    button.selectItem(walk);
    button.setPopUpMenu(new QMenu);
    EXPECT_EQ(button.selectedItem(), nullptr);
    // The button becomes the parent of the menu it is given, so the menu is deleted along with it.
    EXPECT_EQ(button.popUpMenu()->parent(), &button);
}

TEST(PopUpButtonTest, MenuDelegateHearsBeforeTheMenuShowsAndCanBeReplaced)
{
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    CountingMenuDelegate first;
    CountingMenuDelegate second;
    MenuDelegate::setDelegate(&menu, &first);
    EXPECT_EQ(MenuDelegate::delegate(&menu), &first);
    emit menu.aboutToShow();
    MenuDelegate::setDelegate(&menu, &second);
    emit menu.aboutToShow();
    MenuDelegate::setDelegate(&menu, nullptr);
    emit menu.aboutToShow();
    // The signal came three times, yet each delegate heard one: setting a delegate replaces the
    // former, and null leaves none to be told.
    EXPECT_EQ(first.opened, QList<QMenu *>{&menu});
    EXPECT_EQ(second.opened, QList<QMenu *>{&menu});
    EXPECT_EQ(MenuDelegate::delegate(&menu), nullptr);
}
