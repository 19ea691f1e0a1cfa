/*
 * Checks a toolbar whose items come from a delegate: filling, inserting, removing, selecting,
 * customizing, and saving the arrangement in the user defaults. The toolbar asks the delegate for
 * identifiers and items and tells it of each item added or removed, and the test delegate logs
 * these calls for comparison. Attaching to the window is the step that fills the toolbar, either
 * from a saved configuration or from the default set. The defaults outlive a single test, so the
 * fixture removes its key at both ends. A last test covers the separate enabled state of segments
 * in a segmented control.
 */
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarCustomizationDialog.h"
#include "Platform/AppKit/ToolbarDelegate.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QToolButton>

#include <memory>

using namespace platform;

namespace ToolbarTests {

// Shared by the toolbars under test, so a second toolbar with it finds the configuration the first
// one saved.
const QString Identifier = QStringLiteral("Test Toolbar Identifier");

// Items "A", "B" and "C" with images, "Field" showing a line edit; "A" and "B" are selectable.
class TestDelegate : public ToolbarDelegate
{
public:
    // Returns a new item on every call and null for unknown identifiers. Spaces, separators and
    // the customize item are not made here; the toolbar supplies them itself.
    ToolbarItem *toolbarItemForItemIdentifier(Toolbar *, const QString &identifier, bool willBeInserted) override
    {
        // Requests for the palette are logged with a suffix, so a test can tell them from requests
        // for items that go into the toolbar.
        requests.append(identifier + (willBeInserted ? QString() : QStringLiteral(" (palette)")));
        if (!QStringList({"A", "B", "C", "Field"}).contains(identifier))
            return nullptr;
        auto *item = new ToolbarItem(identifier);
        item->setLabel(identifier + QStringLiteral(" label"));
        item->setPaletteLabel(identifier + QStringLiteral(" palette"));
        // Every "Field" item shows the same line edit, which therefore has to survive the removal
        // of any one item.
        if (identifier == QStringLiteral("Field"))
            item->setView(field);
        return item;
    }
    QStringList toolbarDefaultItemIdentifiers(Toolbar *) override { return defaults; }
    QStringList toolbarAllowedItemIdentifiers(Toolbar *) override { return allowed; }
    QStringList toolbarSelectableItemIdentifiers(Toolbar *) override { return {"A", "B"}; }
    void toolbarWillAddItem(const Notification &notification) override
    {
        // The item travels as a QObject * inside the notification's userInfo. A wrong or missing
        // value is logged as "?", which makes the list comparison fail visibly.
        auto *item = qobject_cast<ToolbarItem *>(notification.userInfo.value(Toolbar::ItemKey).value<QObject *>());
        added.append(item ? item->itemIdentifier() : QStringLiteral("?"));
    }
    void toolbarDidRemoveItem(const Notification &notification) override
    {
        auto *item = qobject_cast<ToolbarItem *>(notification.userInfo.value(Toolbar::ItemKey).value<QObject *>());
        removed.append(item ? item->itemIdentifier() : QStringLiteral("?"));
    }

    // Two of the five entries are spaces that the toolbar makes itself; the tests compare the
    // whole list, so they are part of the expected order.
    QStringList defaults{"A", Toolbar::SpaceItemIdentifier, "B", Toolbar::FlexibleSpaceItemIdentifier, "Field"};
    // Limits what can be inserted or restored, and its order is the order in which the
    // customization dialog offers items.
    QStringList allowed{"A",
                        "B",
                        "C",
                        "Field",
                        Toolbar::SpaceItemIdentifier,
                        Toolbar::FlexibleSpaceItemIdentifier,
                        Toolbar::SeparatorItemIdentifier,
                        Toolbar::CustomizeToolbarItemIdentifier};
    QStringList requests;
    QStringList added;
    QStringList removed;
    // A QPointer turns null if the line edit is deleted, so tests can check that removing an item
    // or a toolbar has left the widget alive.
    QPointer<QLineEdit> field;
};

// A window with a search field in its content, and a delegate; the saved configuration of the
// test identifier is cleared before and after.
class ToolbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A configuration left under this key would be restored in place of the default set.
        UserDefaults::standard().removeObjectForKey(Toolbar::configurationDefaultsKey(Identifier));
        // The original owner of the line edit, to which the view should return when the toolbar
        // gives it up.
        holder = new QWidget(&window);
        delegate->field = new QLineEdit(holder);
        delegate->field->resize(120, 22);
        window.setCentralWidget(holder);
    }
    void TearDown() override
    {
        UserDefaults::standard().removeObjectForKey(Toolbar::configurationDefaultsKey(Identifier));
    }

    // Sets everything up first and attaches last, because attaching reads the delegate and the
    // saved configuration. The window is the toolbar's parent and deletes it unless a test does so
    // earlier.
    Toolbar *makeToolbar(bool autosaves = true)
    {
        auto *toolbar = new Toolbar(Identifier, &window);
        toolbar->setAutosavesConfiguration(autosaves);
        toolbar->setAllowsUserCustomization(true);
        toolbar->setDelegate(delegate);
        toolbar->attachToWindow(&window);
        return toolbar;
    }

    QMainWindow window;
    QWidget *holder = nullptr;
    std::shared_ptr<TestDelegate> delegate = std::make_shared<TestDelegate>();
};

TEST_F(ToolbarTest, AttachingFillsTheDefaultItemsAndTellsTheDelegateAndTheCentreOfEach)
{
    QStringList posted;
    // Observes before the toolbar is made, as the notifications are posted while it attaches.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        Toolbar::WillAddItemNotification, nullptr, [&](const Notification &notification) {
            if (auto *item = qobject_cast<ToolbarItem *>(notification.userInfo.value(Toolbar::ItemKey).value<QObject *>()))
                posted.append(item->itemIdentifier());
        });
    Toolbar *toolbar = makeToolbar(false);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(toolbar->itemIdentifiers(), delegate->defaults);
    // The delegate and the notification centre hear of the same items in the same order, spaces
    // included.
    EXPECT_EQ(delegate->added, delegate->defaults);
    EXPECT_EQ(posted, delegate->defaults);
    // A button item shows its label; a view item shows its view in the toolbar.
    EXPECT_TRUE(qobject_cast<QToolButton *>(toolbar->widgetForAction(toolbar->itemWithIdentifier("A"))));
    EXPECT_EQ(toolbar->widgetForAction(toolbar->itemWithIdentifier("Field")), delegate->field.data());
    // Showing the view moves it from `holder` into the toolbar.
    EXPECT_EQ(delegate->field->parentWidget(), toolbar);
}

TEST_F(ToolbarTest, RefusesItemsTheDelegateDoesNotAllowOrAlreadyShows)
{
    Toolbar *toolbar = makeToolbar(false);
    EXPECT_EQ(toolbar->insertItemWithItemIdentifier("Unknown", 0), nullptr);
    // "A" is known and allowed but already shown by default, so it is refused for being a
    // duplicate, unlike "Unknown".
    EXPECT_EQ(toolbar->insertItemWithItemIdentifier("A", 0), nullptr);
    // Spaces may repeat.
    EXPECT_NE(toolbar->insertItemWithItemIdentifier(Toolbar::SpaceItemIdentifier, 0), nullptr);
    // One space from the default set and the one just inserted.
    EXPECT_EQ(toolbar->itemIdentifiers().count(Toolbar::SpaceItemIdentifier), 2);
}

TEST_F(ToolbarTest, ARemovedViewGoesBackToItsOwnerAndTheNextItemShowsItAgain)
{
    Toolbar *toolbar = makeToolbar(false);
    // A plain copy of the pointer for comparisons; `delegate->field` stays the one to ask whether
    // the widget still exists.
    QLineEdit *field = delegate->field;
    toolbar->removeItemAtIndex(int(toolbar->itemIdentifiers().indexOf("Field")));

    EXPECT_EQ(delegate->removed, QStringList({"Field"}));
    ASSERT_TRUE(delegate->field);
    EXPECT_EQ(field->parentWidget(), holder);
    // Hidden, so that the returned view does not appear in the window's content while no item
    // shows it.
    EXPECT_TRUE(field->isHidden());

    ToolbarItem *again = toolbar->insertItemWithItemIdentifier("Field", 0);
    ASSERT_NE(again, nullptr);
    // The delegate makes a new item around the same line edit, and the toolbar takes the widget
    // over a second time.
    EXPECT_EQ(toolbar->widgetForAction(again), field);
    EXPECT_EQ(field->parentWidget(), toolbar);

    // A toolbar that goes leaves the view with its owner as well.
    delete toolbar;
    ASSERT_TRUE(delegate->field);
    EXPECT_EQ(field->parentWidget(), holder);
}

TEST_F(ToolbarTest, ALineEditViewSendsTheItemsActionOnReturn)
{
    Toolbar *toolbar = makeToolbar(false);
    int triggered = 0;
    QObject::connect(toolbar->itemWithIdentifier("Field"), &QAction::triggered, [&] { ++triggered; });
    // Emitted directly, so neither focus nor a key event is needed.
    emit delegate->field->returnPressed();
    EXPECT_EQ(triggered, 1);
}

TEST_F(ToolbarTest, TheConfigurationSurvivesARestart)
{
    Toolbar *first = makeToolbar();
    // From A, Space, B, Flexible, Field this leaves Space, B, Flexible, Field. "C" at index 1
    // gives Space, C, B, Flexible, Field, and moving index 0 to 3 gives C, B, Flexible, Space,
    // Field.
    first->removeItemAtIndex(0);
    first->insertItemWithItemIdentifier("C", 1);
    first->moveItem(0, 3);
    first->setDisplayMode(Toolbar::DisplayMode::IconOnly);
    const QStringList arranged = first->itemIdentifiers();
    EXPECT_EQ(arranged, QStringList({"C", "B", Toolbar::FlexibleSpaceItemIdentifier, Toolbar::SpaceItemIdentifier, "Field"}));
    // Stands for the end of the program: only what is in the user defaults can reach the second
    // toolbar.
    delete first;

    const QVariantMap saved =
        UserDefaults::standard().dictionaryForKey(QStringLiteral("NSToolbar Configuration Test Toolbar Identifier"));
    EXPECT_EQ(saved.value(Toolbar::ItemIdentifiersKey).toStringList(), arranged);

    Toolbar *second = makeToolbar();
    EXPECT_EQ(second->itemIdentifiers(), arranged);
    EXPECT_EQ(second->displayMode(), Toolbar::DisplayMode::IconOnly);
    // The restored mode also has to reach the Qt property that decides how buttons are drawn.
    EXPECT_EQ(second->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(ToolbarTest, SettingUpBeforeAttachingLeavesTheSavedConfigurationAlone)
{
    UserDefaults::standard().setObject(QVariantMap{{Toolbar::ItemIdentifiersKey, QStringList({"C", "A"})}},
                                       Toolbar::configurationDefaultsKey(Identifier));
    auto *toolbar = new Toolbar(Identifier, &window);
    toolbar->setAutosavesConfiguration(true);
    toolbar->setDelegate(delegate);
    // Changes a saved property with autosaving on but before the toolbar has any items. A save at
    // this moment would overwrite the stored "C", "A" with an empty list.
    toolbar->setDisplayMode(Toolbar::DisplayMode::IconAndLabel);
    toolbar->attachToWindow(&window);
    EXPECT_EQ(toolbar->itemIdentifiers(), QStringList({"C", "A"}));
}

TEST_F(ToolbarTest, ASavedConfigurationLosesWhatTheDelegateNoLongerAllowsAndNothingIsSavedWithoutAutosave)
{
    // "Gone" is not in the allowed list; it is dropped and the others keep their order.
    UserDefaults::standard().setObject(QVariantMap{{Toolbar::ItemIdentifiersKey, QStringList({"B", "Gone", "A"})}},
                                       Toolbar::configurationDefaultsKey(Identifier));
    Toolbar *restored = makeToolbar();
    EXPECT_EQ(restored->itemIdentifiers(), QStringList({"B", "A"}));
    delete restored;

    // Cleared again, so that a value found at the end could only have been written by the toolbar
    // that does not autosave.
    UserDefaults::standard().removeObjectForKey(Toolbar::configurationDefaultsKey(Identifier));
    Toolbar *unsaved = makeToolbar(false);
    unsaved->removeItemAtIndex(0);
    EXPECT_FALSE(UserDefaults::standard().objectForKey(Toolbar::configurationDefaultsKey(Identifier)).isValid());
}

TEST_F(ToolbarTest, OnlySelectableItemsAreShownSelected)
{
    Toolbar *toolbar = makeToolbar(false);
    // "C" is allowed but neither in the default set nor selectable, so it has to be inserted to
    // test the refusal.
    toolbar->insertItemWithItemIdentifier("C", -1);
    toolbar->setSelectedItemIdentifier("B");
    EXPECT_TRUE(toolbar->itemWithIdentifier("B")->isChecked());
    EXPECT_FALSE(toolbar->itemWithIdentifier("A")->isChecked());
    EXPECT_FALSE(toolbar->itemWithIdentifier("C")->isCheckable());

    // Asking for an item that is not selectable clears the selection instead of keeping "B".
    toolbar->setSelectedItemIdentifier("C");
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QString());
    EXPECT_FALSE(toolbar->itemWithIdentifier("B")->isChecked());

    // Clicking a selectable item selects it.
    toolbar->itemWithIdentifier("A")->trigger();
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QStringLiteral("A"));
}

TEST_F(ToolbarTest, TheCustomizationDialogArrangesTheToolbarAndItsSavedConfiguration)
{
    Toolbar *toolbar = makeToolbar();
    ToolbarCustomizationDialog *dialog = toolbar->runCustomizationPalette();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(toolbar->customizationPaletteIsRunning());
    // While the dialog is running, a second call returns the same one, so there is never a pair of
    // dialogs arranging one toolbar.
    EXPECT_EQ(toolbar->runCustomizationPalette(), dialog);

    // Offered: what is not in the toolbar yet, and spaces and separators always; each with its
    // palette label, asked of the delegate as not to be inserted.
    QStringList offered;
    for (int row = 0; row < dialog->allowedItemsList()->count(); ++row)
        offered.append(dialog->allowedItemsList()->item(row)->text());
    // "A", "B" and "Field" are missing because the toolbar shows them; a space is offered although
    // the default set already has one.
    EXPECT_EQ(offered, QStringList({"C palette", "Space", "Flexible Space", "Separator", "Customize"}));
    EXPECT_TRUE(delegate->requests.contains(QStringLiteral("C (palette)")));

    // The new item goes in after the selected toolbar row: with "A" at row 0 selected and "C"
    // first in the offered list, the result begins A, C.
    dialog->toolbarItemsList()->setCurrentRow(0);
    dialog->allowedItemsList()->setCurrentRow(0);
    dialog->addSelectedAllowedItem();
    EXPECT_EQ(toolbar->itemIdentifiers().mid(0, 2), QStringList({"A", "C"}));
    EXPECT_EQ(dialog->toolbarItemsList()->item(1)->text(), QStringLiteral("C palette"));

    dialog->toolbarItemsList()->setCurrentRow(1);
    dialog->moveSelectedItem(-1);
    EXPECT_EQ(toolbar->itemIdentifiers().mid(0, 2), QStringList({"C", "A"}));
    // No row is selected anew after the move, so removing "C" shows that the selection followed it
    // from row 1 to row 0.
    dialog->removeSelectedItem();
    EXPECT_EQ(toolbar->itemIdentifiers().first(), QStringLiteral("A"));

    // The chooser's index 2 is the label-only mode, and it takes effect on the toolbar at once.
    dialog->displayModeChooser()->setCurrentIndex(2);
    EXPECT_EQ(toolbar->displayMode(), Toolbar::DisplayMode::LabelOnly);

    // Changes the toolbar without going through the dialog; the saved list must follow that too.
    toolbar->removeItemAtIndex(0);
    const QVariantMap saved = UserDefaults::standard().dictionaryForKey(Toolbar::configurationDefaultsKey(Identifier));
    EXPECT_EQ(saved.value(Toolbar::ItemIdentifiersKey).toStringList(), toolbar->itemIdentifiers());
    EXPECT_EQ(saved.value(Toolbar::DisplayModeKey).toInt(), int(Toolbar::DisplayMode::LabelOnly));

    dialog->useDefaultSet();
    EXPECT_EQ(toolbar->itemIdentifiers(), delegate->defaults);
    // The dialog's list is rebuilt along with the toolbar, one row per item.
    EXPECT_EQ(dialog->toolbarItemsList()->count(), delegate->defaults.size());
}

TEST_F(ToolbarTest, TheCustomizeItemOpensTheDialogOnlyWhenCustomisationIsAllowed)
{
    Toolbar *toolbar = makeToolbar(false);
    ToolbarItem *customize = toolbar->insertItemWithItemIdentifier(Toolbar::CustomizeToolbarItemIdentifier, -1);
    ASSERT_NE(customize, nullptr);
    // Triggering the item does what runCustomizationPalette() does, here on a toolbar that allows
    // customization.
    customize->trigger();
    EXPECT_TRUE(toolbar->customizationPaletteIsRunning());

    // Customization was never allowed for this one, so no dialog is made and null comes back.
    auto *locked = new Toolbar(QStringLiteral("Locked"), &window);
    EXPECT_EQ(locked->runCustomizationPalette(), nullptr);
}

TEST(SegmentedControlSegments, ADisabledSegmentKeepsItsOwnStateApartFromTheControls)
{
    SegmentedControl control;
    control.setSegmentCount(3);
    control.setEnabledForSegment(false, 1);
    EXPECT_TRUE(control.isEnabledForSegment(0));
    EXPECT_FALSE(control.isEnabledForSegment(1));
    EXPECT_FALSE(control.segmentButton(1)->isEnabled());

    control.setEnabled(false);
    // A segment reports its own flag even while the whole control is disabled, so enabling the
    // control later brings back each segment's earlier state.
    EXPECT_TRUE(control.isEnabledForSegment(0));
    control.setEnabled(true);
    control.setEnabledForSegment(true, 1);
    EXPECT_TRUE(control.segmentButton(1)->isEnabled());
    // With three segments the valid indexes are 0 to 2; an index outside them is answered with
    // false.
    EXPECT_FALSE(control.isEnabledForSegment(7));
}

} // namespace ToolbarTests
