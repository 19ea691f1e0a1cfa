// Choosing how routes are sorted: the menu items, the pop-up button driven as a user drives it,
// the check marks, the change handler, and what a descriptor without a key does to a list.

#include "TNStoreFixture.h"

#include "OutputCapture.h"
#include "ShotSupport.h"
#include "TestSupport.h"

#include "MRKitLocalizer.h"
#include "MenuItem+HVKitAdditions.h"
#include "TNCollection.h"
#include "TNRoute.h"
#include "TNRouteSorting.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/SortDescriptorsValueTransformer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace TNRouteSortingTests {

using platform::SortDescriptor;
using Descriptor = TNRouteSorting::SortDescriptor;

QString text(const char *key)
{
    return MRKitLocalizer::localizedStringForKey(QString::fromLatin1(key));
}

// The handler's calls.
struct HandlerCalls
{
    TNRouteSorting::ChangeHandler handler()
    {
        return [this](const Descriptor &descriptor) { calls.append(descriptor); };
    }
    QList<Descriptor> calls;
};

// What the open menu showed: the titles of its checked items.
struct OpenMenu
{
    QStringList checked;
    bool opened = false;
};

// Clicks the button as a user does, and in the menu that opens clicks the item of the title;
// grabs the open menu under the name when one is given.
OpenMenu chooseInPopUp(platform::PopUpButton *button, const QString &title, const QString &shotName = {})
{
    OpenMenu seen;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen.opened = true;
        for (QAction *item : menu->actions())
            if (item->isChecked())
                seen.checked << item->text();
        if (!shotName.isEmpty())
            moraveltest::saveShot(menu, shotName);
        QAction *chosen = nullptr;
        for (QAction *item : menu->actions())
            if (item->text() == title)
                chosen = item;
        if (!chosen) {
            menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return seen;
}

TEST(TNRouteSortingTest, itemsComeInMenuOrderWithTheirObjectsActionsAndTitles)
{
    auto sorting = std::make_shared<TNRouteSorting>();
    const QList<QAction *> items = sorting->sortMenuItemsIncludingNilItem();
    struct Expected
    {
        const char *titleKey;
        QVariant represented;
        const char *action;
    };
    const Expected expected[] = {
        {"noSelection", platform::null(), "changeSortRoutesNone:"},
        {nullptr, {}, nullptr},
        {"sortByDateCreated", QStringLiteral("creationDate"), "changeSortRoutesByKeyPath:"},
        {"sortByDateModified", QStringLiteral("modificationDate"), "changeSortRoutesByKeyPath:"},
        {"sortByDistance", QStringLiteral("distance"), "changeSortRoutesByKeyPath:"},
        {"sortByAscent", QStringLiteral("ascent"), "changeSortRoutesByKeyPath:"},
        {"sortByTitle", QStringLiteral("title"), "changeSortRoutesByKeyPath:"},
        {"sortByToponym", QStringLiteral("toponym"), "changeSortRoutesByKeyPath:"},
        {nullptr, {}, nullptr},
        {"ascending", true, "changeSortRoutesOrder:"},
        {"descending", false, "changeSortRoutesOrder:"},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Expected &e = expected[i];
        QAction *item = items.at(i);
        if (!e.titleKey) {
            EXPECT_TRUE(item->isSeparator()) << i;
            continue;
        }
        // Every title comes from the framework's tables.
        EXPECT_EQ(item->text(), text(e.titleKey)) << e.titleKey;
        EXPECT_NE(item->text(), QString::fromLatin1(e.titleKey)) << e.titleKey;
        EXPECT_TRUE(platform::isEqual(item->data(), e.represented)) << e.titleKey;
        EXPECT_EQ(platform::ResponderChain::itemAction(item), QString::fromLatin1(e.action)) << e.titleKey;
        EXPECT_EQ(platform::ResponderChain::itemTarget(item).object(), sorting.get()) << e.titleKey;
    }
    // Without a descriptor "noSelection" and "descending" are checked, nothing else.
    QStringList checked;
    for (QAction *item : items)
        if (item->isChecked())
            checked << item->text();
    EXPECT_EQ(checked, (QStringList{text("noSelection"), text("descending")}));

    // The short list leaves out the nil item and its separator.
    const QList<QAction *> shortList = sorting->sortMenuItems();
    ASSERT_EQ(shortList.size(), items.size() - 2);
    EXPECT_EQ(shortList.first()->text(), text("sortByDateCreated"));
    qDeleteAll(items);
    qDeleteAll(shortList);

    // Made for a descriptor, the key and direction items of that descriptor are checked.
    auto byAscent = std::make_shared<TNRouteSorting>(SortDescriptor(QStringLiteral("ascent"), true));
    const QList<QAction *> ascentItems = byAscent->sortMenuItemsIncludingNilItem();
    checked.clear();
    for (QAction *item : ascentItems)
        if (item->isChecked())
            checked << item->text();
    EXPECT_EQ(checked, (QStringList{text("sortByAscent"), text("ascending")}));
    qDeleteAll(ascentItems);
    EXPECT_EQ(sorting->localizedStringForKey(QString()), QString());
}

TEST(TNRouteSortingTest, choosingInThePopUpChangesTheDescriptorAndCallsTheHandlerOnce)
{
    HandlerCalls handler;
    auto sorting = std::make_shared<TNRouteSorting>(SortDescriptor(QStringLiteral("distance"), false), handler.handler());
    platform::PopUpButton *button = sorting->autoupdatingPopUpButtonIncludingNilItem();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(sorting->autoupdatingPopUpButtonIncludingNilItem(), button);
    EXPECT_FALSE(button->pullsDown());
    EXPECT_EQ(button->bezelStyle(), 12u);
    EXPECT_EQ(platform::MenuDelegate::delegate(button->popUpMenu()), sorting.get());
    // The button shows the key in force.
    EXPECT_EQ(button->text(), text("sortByDistance"));
    button->resize(button->sizeHint());
    button->show();

    // Sorted by distance descending, the user chooses the title.
    const OpenMenu first = chooseInPopUp(button, text("sortByTitle"), QStringLiteral("TNRouteSorting-popup-distance-descending"));
    ASSERT_TRUE(first.opened);
    EXPECT_EQ(first.checked, (QStringList{text("sortByDistance"), text("descending")}));
    ASSERT_EQ(handler.calls.size(), 1);
    EXPECT_EQ(handler.calls.first(), Descriptor(SortDescriptor(QStringLiteral("title"), false)));
    EXPECT_EQ(sorting->sortDescriptor(), handler.calls.first());
    EXPECT_EQ(button->text(), text("sortByTitle"));

    // The key in force again: nothing changes, the handler is not called.
    const OpenMenu again = chooseInPopUp(button, text("sortByTitle"));
    EXPECT_EQ(again.checked, (QStringList{text("sortByTitle"), text("descending")}));
    EXPECT_EQ(handler.calls.size(), 1);

    // The other direction keeps the key.
    chooseInPopUp(button, text("ascending"));
    ASSERT_EQ(handler.calls.size(), 2);
    EXPECT_EQ(handler.calls.last(), Descriptor(SortDescriptor(QStringLiteral("title"), true)));

    // "noSelection" hands nil on; the menu then checks only "noSelection" and "descending".
    chooseInPopUp(button, text("noSelection"));
    ASSERT_EQ(handler.calls.size(), 3);
    EXPECT_EQ(handler.calls.last(), Descriptor());
    const OpenMenu unsorted = chooseInPopUp(button, QString(), QStringLiteral("TNRouteSorting-popup-unsorted"));
    ASSERT_TRUE(unsorted.opened);
    EXPECT_EQ(unsorted.checked, (QStringList{text("noSelection"), text("descending")}));
    EXPECT_EQ(handler.calls.size(), 3);
    sorting->dispose();
}

// Counts the announced changes of "sortDescriptor".
class DescriptorChanges : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        ++count;
    }
    int count = 0;
};

TEST(TNRouteSortingTest, theOwnersDescriptorMovesTheSelectionWithoutTheHandler)
{
    HandlerCalls handler;
    auto sorting = std::make_shared<TNRouteSorting>(std::nullopt, handler.handler());
    DescriptorChanges changes;
    sorting->addObserver(&changes, TNRouteSorting::SortDescriptorKey);
    platform::PopUpButton *button = sorting->autoupdatingPopUpButtonIncludingNilItem();
    // No descriptor: no item is selected.
    EXPECT_EQ(button->selectedItem(), nullptr);

    sorting->setSortDescriptor(SortDescriptor(QStringLiteral("ascent"), true));
    ASSERT_NE(button->selectedItem(), nullptr);
    EXPECT_EQ(button->selectedItem()->data().toString(), QStringLiteral("ascent"));
    EXPECT_EQ(button->text(), text("sortByAscent"));

    // An equal descriptor changes nothing, even after the user moved the selection by hand.
    button->selectItem(button->popUpMenu()->actions().at(2));
    sorting->setSortDescriptor(SortDescriptor(QStringLiteral("ascent"), true));
    EXPECT_EQ(button->selectedItem(), button->popUpMenu()->actions().at(2));
    EXPECT_TRUE(handler.calls.isEmpty());
    EXPECT_EQ(changes.count, 0);

    // Changes made through the menu are announced to observers.
    sorting->changeSortRoutesNone(nullptr);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(sorting->valueForKey(TNRouteSorting::SortDescriptorKey), QVariant());
    sorting->removeObserver(&changes, TNRouteSorting::SortDescriptorKey);

    // A menu that is not the button's is reported and refreshed all the same.
    OutputCapture capture;
    QMenu foreign;
    QAction *descending = foreign.addAction(QStringLiteral("Descending"));
    descending->setData(false);
    sorting->menuWillOpen(&foreign);
    EXPECT_TRUE(descending->isChecked());
    EXPECT_TRUE(capture.standardError().contains("_popupButton.menu == menu"));
}

TEST(TNRouteSortingTest, disposedSortingLeavesItsButtonInAWindowSilent)
{
    HandlerCalls handler;
    QWidget window;
    auto sorting = std::make_shared<TNRouteSorting>(std::nullopt, handler.handler());
    QPointer<platform::PopUpButton> button = sorting->autoupdatingPopUpButtonIncludingNilItem();
    button->setParent(&window);
    sorting->dispose();
    ASSERT_TRUE(button);
    EXPECT_EQ(platform::MenuDelegate::delegate(button->popUpMenu()), nullptr);
    // A click on an item after that reaches no sorting.
    button->popUpMenu()->actions().at(6)->trigger();
    EXPECT_TRUE(handler.calls.isEmpty());

    // A button never placed goes with the sorting.
    auto other = std::make_shared<TNRouteSorting>();
    QPointer<platform::PopUpButton> loose = other->autoupdatingPopUpButtonIncludingNilItem();
    other.reset();
    EXPECT_FALSE(loose);
}

// A direction chosen before any key: the handler gets a descriptor without a key, which leaves
// a list of routes in its order and is kept as such by a collection.
class TNRouteSortingStoreTest : public TNStoreFixture
{
};

TEST_F(TNRouteSortingStoreTest, aDirectionWithoutAKeyLeavesRoutesInTheirOrder)
{
    QList<std::shared_ptr<TNRoute>> routes;
    for (const char *title : {"Kamm", "Alp", "Zinne", "Bach"}) {
        auto route = manager->addRoute();
        route->setTitle(QString::fromLatin1(title));
        routes.append(route);
    }
    auto list = std::make_shared<platform::ArrayController>(platform::ObjectList(routes.cbegin(), routes.cend()));
    const auto titles = [&] {
        QStringList result;
        for (const auto &object : list->arrangedObjects())
            result << std::static_pointer_cast<TNRoute>(object)->title();
        return result;
    };
    HandlerCalls handler;
    auto sorting = std::make_shared<TNRouteSorting>(std::nullopt, [&](const Descriptor &descriptor) {
        handler.calls.append(descriptor);
        list->setSortDescriptors(descriptor ? QList<SortDescriptor>{*descriptor} : QList<SortDescriptor>{});
    });
    platform::PopUpButton *button = sorting->autoupdatingPopUpButtonIncludingNilItem();
    button->resize(button->sizeHint());
    button->show();

    chooseInPopUp(button, text("ascending"));
    ASSERT_EQ(handler.calls.size(), 1);
    ASSERT_TRUE(handler.calls.first());
    EXPECT_TRUE(handler.calls.first()->keyPath().isEmpty());
    EXPECT_TRUE(handler.calls.first()->ascending());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Kamm"), QStringLiteral("Alp"), QStringLiteral("Zinne"), QStringLiteral("Bach")}));
    // No key is in force, so no key item is checked; the button shows the item chosen last.
    const OpenMenu shown = chooseInPopUp(button, QString());
    EXPECT_EQ(shown.checked, QStringList{text("ascending")});
    EXPECT_EQ(button->text(), text("ascending"));

    // A key then sorts in the direction chosen.
    chooseInPopUp(button, text("sortByTitle"));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Alp"), QStringLiteral("Bach"), QStringLiteral("Kamm"), QStringLiteral("Zinne")}));

    // A collection keeps a descriptor without a key through the store.
    auto collection = manager->addCollection();
    collection->setSortDescriptor(QVariant::fromValue(SortDescriptor(QString(), true)));
    const QString identifier = collection->identifier();
    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
    close();
    open();
    const auto stored = manager->collectionWithIdentifier(identifier);
    ASSERT_TRUE(stored);
    const QVariant kept = stored->sortDescriptor();
    ASSERT_TRUE(kept.canConvert<SortDescriptor>());
    EXPECT_EQ(kept.value<SortDescriptor>(), SortDescriptor(QString(), true));
    sorting->dispose();
}

} // namespace TNRouteSortingTests
