/*
 * Covers the helpers that give Qt menus, actions and buttons a set of extra properties: tags,
 * action names, identifiers, images and blocks that supply titles, visibility, validation and key
 * equivalents. Blocks are stored on an action and asked when a menu is about to show, when titles
 * are updated or when a key arrives. A key equivalent can be hidden from the menu and still be
 * recognised, in which case it beeps and is consumed. Key handling is tested first on bare menus
 * with made-up events and then through real key presses in a window. Misuse is reported on
 * standard error, which the tests capture.
 */
#include "Button+HVKitAdditions.h"
#include "Menu+HVKitAdditions.h"
#include "MenuItem+HVKitAdditions.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/AppKit/Application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace HVKitAdditions;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace MenuHVKitAdditionsTests {

// Counts beeps instead of sounding them while it lives.
class BeepCounter
{
public:
    // Installing a handler returns the one before it, which is kept for the destructor.
    BeepCounter() { _previous = platform::Application::setBeepHandler([this] { ++beeps; }); }
    // Puts the earlier handler back, as the new one refers to this object.
    ~BeepCounter() { platform::Application::setBeepHandler(_previous); }
    int beeps = 0;

private:
    std::function<void()> _previous;
};

QIcon solidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Turns a menu into a list that can be compared in one step, with "-" for each separator.
QStringList describe(QMenu &menu)
{
    QStringList list;
    for (QAction *item : menu.actions())
        list << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return list;
}

// The parent owns the action, so one that a menu refuses to add is still freed with its parent.
QAction *separator(QObject *parent)
{
    auto *item = new QAction(parent);
    item->setSeparator(true);
    return item;
}

// A window whose focus widget validates the items the keys reach.
class ValidatingEditor : public QLineEdit, public HVMenuItemValidating
{
public:
    // Records the title and accepts the item, so a test can see which items were offered to the
    // focus widget.
    bool validateMenuItem(QAction *item) override
    {
        validated.append(item->text());
        return true;
    }
    QStringList validated;
};

// Builds an event without a QKeyEvent, so the flags can be given directly. The event type keeps
// its default, which the key handling accepts.
KeyEquivalentEvent keyEvent(const QString &characters, quint64 flags)
{
    KeyEquivalentEvent event;
    event.charactersIgnoringModifiers = characters;
    event.modifierFlags = flags;
    return event;
}

} // namespace MenuHVKitAdditionsTests

using namespace MenuHVKitAdditionsTests;

TEST(MenuHVKitAdditions, AddingLeavesOutDoubledSeparators)
{
    QMenu menu;
    addSeparatorItem(&menu);
    EXPECT_TRUE(menu.actions().isEmpty()) << "no separator on an empty menu";

    // Of each pair of separators only the first is taken. The leading one stays, unlike with
    // addSeparatorItem, which adds nothing to an empty menu.
    addItems(&menu, {separator(&menu), separator(&menu), new QAction("Item", &menu), separator(&menu), separator(&menu)});
    EXPECT_EQ(describe(menu), QStringList({"-", "Item", "-"}));
    addSeparatorItem(&menu);
    EXPECT_EQ(describe(menu), QStringList({"-", "Item", "-"})) << "no separator after a separator";
    addItemWithTitle(&menu, "Last");
    addSeparatorItem(&menu);
    EXPECT_EQ(describe(menu), QStringList({"-", "Item", "-", "Last", "-"}));

    QMenu other;
    addItems(&other, {new QAction("A", &other), separator(&other), separator(&other), new QAction("B", &other)});
    // Moves the items instead of copying them: the source ends up empty and the order is kept. "A"
    // follows the separator that already closed the menu.
    addItemsFromMenu(&menu, &other);
    EXPECT_TRUE(other.actions().isEmpty());
    EXPECT_EQ(describe(menu), QStringList({"-", "Item", "-", "Last", "-", "A", "-", "B"}));
    EXPECT_EQ(menu.actions().last()->parent(), &menu) << "the items live as long as their new menu";
}

TEST(MenuHVKitAdditions, LookupsTagsAndActions)
{
    QMenu menu;
    // A and B carry the tags 1 and 2, while C carries a represented object instead.
    QAction *a = menuItemWithTitle("A", 1);
    QAction *b = menuItemWithTitle("B", 2);
    QAction *c = menuItemWithTitle("C", QVariant("object"));
    for (QAction *item : {a, b, c})
        item->setParent(&menu);
    menu.addActions({a, b, c});
    setAction(b, "copy:");
    // B and C share an action on purpose, to show that lookup and removal take the first match.
    setAction(c, "copy:");

    // Works like a radio group: the item with the tag is turned on and the others are turned off.
    setSelectedItemWithTag(&menu, 2);
    EXPECT_EQ(state(a), 0);
    EXPECT_EQ(state(b), 1);
    EXPECT_TRUE(b->isChecked());
    setSelectedItemWithTag(&menu, 7);
    EXPECT_EQ(state(b), 0) << "a tag that no item has turns every item off";

    EXPECT_EQ(itemRepresentingObject(&menu, QVariant("object")), c);
    EXPECT_EQ(itemRepresentingObject(&menu, QVariant("other")), nullptr);
    // An invalid variant matches no item, not even those without a represented object.
    EXPECT_EQ(itemRepresentingObject(&menu, QVariant()), nullptr);
    EXPECT_EQ(indexOfItemWithAction(&menu, "copy:"), 1);
    EXPECT_EQ(indexOfItemWithAction(&menu, "paste:"), NotFound);
    removeItemWithAction(&menu, "paste:");
    // Removes B alone. C has the same action but comes later and stays.
    removeItemWithAction(&menu, "copy:");
    EXPECT_EQ(describe(menu), QStringList({"A", "C"}));
}

// Equal identifiers settle the question whatever the actions and tags are. Otherwise the actions
// and the tags must both be equal; different identifiers do not stand in the way of that. A tag of
// 0 is no wildcard, so 0 and 4 do not match.
TEST(MenuHVKitAdditions, ItemsStandForTheSameCommand)
{
    struct Case
    {
        const char *name;
        QString idA, idB, actionA, actionB;
        int tagA, tagB;
        bool same;
    };
    const Case cases[] = {
        {"equal identifiers, other actions", "save", "save", "save:", "open:", 0, 3, true},
        {"other identifiers, equal actions", "save", "open", "save:", "save:", 0, 0, true},
        {"equal actions, both tags 0", "", "", "save:", "save:", 0, 0, true},
        {"equal actions, equal tags", "", "", "save:", "save:", 4, 4, true},
        {"equal actions, one tag 0", "", "", "save:", "save:", 0, 4, false},
        {"equal actions, other tags", "", "", "save:", "save:", 3, 4, false},
        {"other actions", "", "", "save:", "open:", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAction a("A"), b("B");
        // An empty string in the table means that the item gets no identifier at all.
        if (!c.idA.isEmpty())
            setIdentifier(&a, c.idA);
        if (!c.idB.isEmpty())
            setIdentifier(&b, c.idB);
        setAction(&a, c.actionA);
        setAction(&b, c.actionB);
        setTag(&a, c.tagA);
        setTag(&b, c.tagB);
        EXPECT_EQ(targetsEqualAction(&a, &b), c.same);
    }

    OutputCapture capture;
    QAction item("Item");
    // An identifier has to be a string. The number is reported and not stored, so the item still
    // has none afterwards.
    setIdentifier(&item, QVariant(42));
    EXPECT_TRUE(identifier(&item).isEmpty());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for [identifier isKindOfClass:NSString.class]"));
}

TEST(MenuHVKitAdditions, WalkStopsEverywhereAndSkipsSubmenusOnRequest)
{
    QMenu root;
    QMenu *sub = root.addMenu("Sub");
    sub->addAction("S1");
    QMenu *subsub = sub->addMenu("SubSub");
    subsub->addAction("SS1");
    sub->addAction("S2");
    root.addAction("R2");

    QStringList seen;
    // The walk is depth first, with the item of a submenu before its contents. It returns false
    // when it ran to the end without being stopped.
    EXPECT_FALSE(enumerateItems(&root, [&](QAction *item, bool &, bool &) { seen << item->text(); }));
    EXPECT_EQ(seen, QStringList({"Sub", "S1", "SubSub", "SS1", "S2", "R2"}));

    seen.clear();
    enumerateItems(&root, [&](QAction *item, bool &descend, bool &) {
        seen << item->text();
        // Set for each item anew. "SubSub" itself is still visited, only its content is left out,
        // and the walk goes on with "S2".
        descend = item->text() != "SubSub";
    });
    EXPECT_EQ(seen, QStringList({"Sub", "S1", "SubSub", "S2", "R2"}));

    seen.clear();
    // Returns true because the callback stopped it. "S2" and "R2" are missing, so the stop passes
    // up through both submenu levels.
    EXPECT_TRUE(enumerateItems(&root, [&](QAction *item, bool &, bool &stop) {
        seen << item->text();
        stop = item->text() == "SS1";
    }));
    EXPECT_EQ(seen, QStringList({"Sub", "S1", "SubSub", "SS1"})) << "a stop inside a submenu ends the whole walk";
}

TEST(MenuHVKitAdditions, ValidationAndHidingBlocksRunBeforeTheMenuShows)
{
    QMenu menu;
    configureUsingValidationBlocks(&menu);
    configureUsingValidationBlocks(&menu); // once is enough
    QAction *save = addItemWithTitle(&menu, "Save");
    QAction *remove = addItemWithTitle(&menu, "Remove");
    QAction *plain = addItemWithTitle(&menu, "Plain");
    remove->setData(5);
    // Captured by reference, so changing it later changes what the block answers the next time it
    // is asked.
    bool canSave = false;
    int validations = 0;
    QVariant seenObject;
    setValidationBlock(save, [&](QAction *, const QVariant &) {
        ++validations;
        return canSave;
    });
    setDynamicHiddenBlock(remove, [&](QAction *, const QVariant &object) {
        seenObject = object;
        return true;
    });
    EXPECT_TRUE(hasDynamicBlocks(save));
    EXPECT_FALSE(hasDynamicBlocks(plain));

    // Sending the signal by hand runs the blocks without opening the menu. One validation, not
    // two, shows that the second configuration added no second connection.
    Q_EMIT menu.aboutToShow();
    EXPECT_EQ(validations, 1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(remove->isVisible());
    EXPECT_EQ(seenObject, QVariant(5)) << "blocks get the represented object";
    EXPECT_TRUE(plain->isEnabled() && plain->isVisible()) << "an item without blocks is left alone";

    canSave = true;
    // Opening the menu sends the same signal for real, and the block now answers true.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return menu.isVisible(); }));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(validations, 2);
    menu.hide();

    // The resolved values come from the blocks, without changing the item.
    canSave = false;
    // The item is enabled by hand while its block says no, so the next result can only come from
    // the block.
    save->setEnabled(true);
    EXPECT_FALSE(resolvedEnabled(save));
    EXPECT_TRUE(resolvedHidden(remove));
    EXPECT_TRUE(resolvedEnabled(plain));
    EXPECT_FALSE(resolvedHidden(plain));
}

TEST(MenuHVKitAdditions, DynamicTitlesAndActionBlocks)
{
    QMenu menu;
    QMenu *sub = menu.addMenu("Sub");
    QAction *item = addItemWithTitle(sub, "Undo");
    QString title = "Undo Typing";
    int calls = 0;
    setDynamicTitleBlock(item, [&](QAction *, const QVariant &) {
        ++calls;
        return title;
    });
    EXPECT_EQ(item->text(), "Undo Typing") << "setting the block sets the title at once";
    title = "Undo Move";
    // Connected after the block has set its first title, so it counts only the changes made by the
    // updates below.
    QSignalSpy changed(item, &QAction::changed);
    updateDynamicTitles(&menu);
    EXPECT_EQ(item->text(), "Undo Move") << "titles of submenus are updated too";
    // The block is asked again, but its answer equals the present text, so the item sends no
    // further change signal.
    updateDynamicTitles(&menu);
    EXPECT_EQ(changed.count(), 1) << "an equal title is not set again";
    setDynamicTitleBlock(item, nullptr);
    // With no block left there is nothing to ask, and the last title stands.
    updateTitle(item);
    EXPECT_EQ(item->text(), "Undo Move") << "removing the block leaves the title";

    QVariant ranWith;
    QAction *run = addItemWithTitle(&menu, "Run");
    run->setData("route");
    // The block is reached through the ordinary trigger: the item's action name is set to the
    // method that runs it, and the block gets the item's data as its object.
    setActionBlock(run, [&](QAction *, const QVariant &object) { ranWith = object; });
    EXPECT_EQ(action(run), "performActionBlock");
    run->trigger();
    EXPECT_EQ(ranWith, QVariant("route"));

    OutputCapture capture;
    QAction bare("Bare");
    // Running an item that has no block is reported and does nothing else.
    performActionBlock(&bare);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for self.actionBlock != nil"));
}

TEST(MenuHVKitAdditions, HighlightImagesSwapWhileTheItemIsHighlighted)
{
    // Copies of a QIcon share its cache key, so the keys tell which of the three icons an item
    // shows.
    const QIcon normal = solidIcon(Qt::black), hilite = solidIcon(Qt::white), other = solidIcon(Qt::red);
    QMenu menu;
    configureUsingValidationBlocks(&menu);
    QAction *a = addItemWithTitle(&menu, "A");
    QAction *b = addItemWithTitle(&menu, "B");
    QAction *c = addItemWithTitle(&menu, "C");
    setNormalImage(a, normal);
    setHiliteImage(a, hilite);
    setNormalImage(b, normal);
    EXPECT_EQ(a->icon().cacheKey(), normal.cacheKey()) << "the normal image shows at once";
    setHiliteImage(c, hilite);
    EXPECT_TRUE(c->icon().isNull()) << "a highlight image alone is only stored";

    // The signal stands for the pointer reaching an item, so no menu has to be open.
    Q_EMIT menu.hovered(a);
    EXPECT_EQ(a->icon().cacheKey(), hilite.cacheKey());
    Q_EMIT menu.hovered(b);
    EXPECT_EQ(a->icon().cacheKey(), normal.cacheKey()) << "the item left gets its normal image back";
    EXPECT_EQ(b->icon().cacheKey(), normal.cacheKey()) << "an item without highlight image keeps its normal one";
    Q_EMIT menu.hovered(c);
    EXPECT_EQ(c->icon().cacheKey(), hilite.cacheKey());

    // Leaves A highlighted and gives B a foreign icon. Showing the menu must then bring both back
    // to their normal images, with no item highlighted.
    Q_EMIT menu.hovered(a);
    b->setIcon(other);
    Q_EMIT menu.aboutToShow();
    EXPECT_EQ(a->icon().cacheKey(), normal.cacheKey());
    EXPECT_EQ(b->icon().cacheKey(), normal.cacheKey());

    // Running the block puts the normal image back on a highlighted item.
    Q_EMIT menu.hovered(a);
    setActionBlock(a, [](QAction *, const QVariant &) {});
    // Triggering ends the highlight too, since no other item is hovered that would otherwise reset
    // the icon.
    a->trigger();
    EXPECT_EQ(a->icon().cacheKey(), normal.cacheKey());
}

TEST(MenuHVKitAdditions, HideableKeyEquivalentsAndTheExclusiveModifierRule)
{
    QMenu menu;
    QMenu *sub = menu.addMenu("Edit");
    QAction *item = addItemWithTitle(sub, "Find");
    QAction *later = addItemWithTitle(&menu, "Later");
    bool hidden = true;
    int sent = 0, laterSent = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++sent; });
    QObject::connect(later, &QAction::triggered, [&] { ++laterSent; });
    EXPECT_FALSE(needsValidateMenuItemsOnKeyEvent(&menu));
    // The block answers that the equivalent is hidden, so "f" is kept as a reference on the item
    // while the visible key equivalent and the shortcut stay empty.
    setKeyEquivalent(item, "f", [&](QAction *, const QVariant &) { return hidden; });
    // The same key on a later item with a visible equivalent, which would fire if the search went
    // on after the first match.
    setKeyEquivalent(later, "f", [](QAction *, const QVariant &) { return false; });
    EXPECT_EQ(keyEquivalent(item), "") << "hidden from the menu";
    EXPECT_EQ(dynamicKeyEquivalentReference(item), "f");
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(needsValidateMenuItemsOnKeyEvent(&menu));

    ValidatingEditor target;
    BeepCounter beeper;
    struct Case
    {
        const char *name;
        quint64 flags;
        bool consumed;
    };
    const Case cases[] = {
        {"command alone", CommandKeyMask, true},
        {"command and shift", CommandKeyMask | ShiftKeyMask, false},
        {"command and option", CommandKeyMask | AlternateKeyMask, false},
        {"no modifier", 0, false},
        {"control alone", ControlKeyMask, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The default mask holds Command alone. Any further modifier, or its absence, makes the
        // key not match, so the event is left for others.
        EXPECT_EQ(hv_performKeyEquivalent(&menu, keyEvent("f", c.flags), &target), c.consumed);
    }
    // One beep for five events: only the first case matched, and it was consumed without
    // triggering the item.
    EXPECT_EQ(beeper.beeps, 1) << "the hidden equivalent beeps and is consumed";
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(laterSent, 0) << "the item found in a submenu ends the walk";
    EXPECT_TRUE(target.validated.contains("Find")) << "an item with a hideable equivalent is validated";
    EXPECT_FALSE(target.validated.contains("Edit")) << "an item without one is not";

    hidden = false;
    // Changing the flag alone shows nothing. The resolved equivalent is now "f" and has to be
    // written to the item, which then also gets the shortcut, with Command mapped to Qt's Control.
    setKeyEquivalent(item, resolvedKeyEquivalent(item));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F)) << "shown in the menu";
    EXPECT_TRUE(hv_performKeyEquivalent(&menu, keyEvent("f", CommandKeyMask), &target));
    EXPECT_EQ(sent, 1);
    item->setEnabled(false);
    // The key still belongs to the disabled item, so it is consumed with a beep and not passed on.
    EXPECT_TRUE(hv_performKeyEquivalent(&menu, keyEvent("f", CommandKeyMask), &target));
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(beeper.beeps, 2) << "a disabled item beeps";

    KeyEquivalentEvent keyUp = keyEvent("f", CommandKeyMask);
    keyUp.type = 11;
    EXPECT_FALSE(hv_performKeyEquivalent(&menu, keyUp, &target)) << "only key-down events";
    // Without a target the menu does not handle the key, even though it matches.
    EXPECT_FALSE(hv_performKeyEquivalent(&menu, keyEvent("f", CommandKeyMask), nullptr));

    // A mask of two keys takes either one, but no third.
    QAction twoKeys("Two");
    setKeyEquivalentModifierMask(&twoKeys, CommandKeyMask | ShiftKeyMask);
    setKeyEquivalent(&twoKeys, "g", [](QAction *, const QVariant &) { return false; });
    // Shift alone is enough, as it belongs to the mask. Command with Control is refused below
    // because Control lies outside it.
    EXPECT_TRUE(performGlobalMenuKeyEquivalent(&twoKeys, keyEvent("g", ShiftKeyMask), nullptr));
    EXPECT_TRUE(performGlobalMenuKeyEquivalent(&twoKeys, keyEvent("g", CommandKeyMask | ShiftKeyMask), nullptr));
    EXPECT_FALSE(performGlobalMenuKeyEquivalent(&twoKeys, keyEvent("g", CommandKeyMask | ControlKeyMask), nullptr));
    EXPECT_FALSE(performGlobalMenuKeyEquivalent(&twoKeys, keyEvent("h", CommandKeyMask), nullptr));

    // Removing the blocks does not make the menu forget that it needs validation.
    cleanupGlobalMenuItems(menu.actions());
    EXPECT_FALSE(hasDynamicBlocks(item));
    EXPECT_TRUE(needsValidateMenuItemsOnKeyEvent(&menu));
}

TEST(MenuHVKitAdditions, KeyEquivalentChecksAndFunctionKeys)
{
    OutputCapture capture;
    QAction item("Item");
    // A null string, an empty string and a missing block are three separate mistakes with a report
    // each, and none of them stores an equivalent.
    setKeyEquivalent(&item, QString(), [](QAction *, const QVariant &) { return false; });
    setKeyEquivalent(&item, "", [](QAction *, const QVariant &) { return false; });
    setKeyEquivalent(&item, "k", nullptr);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for keyEquivalent != nil"));
    EXPECT_TRUE(log.contains("keyEquivalent.length > 0 (0 > 0)"));
    EXPECT_TRUE(log.contains("#ensure failed for dynamicHiddenBlock != nil"));
    EXPECT_TRUE(dynamicKeyEquivalentReference(&item).isEmpty());

    EXPECT_EQ(functionKeyEquivalent(&item), 0);
    setFunctionKeyEquivalent(&item, 0xF704); // F1
    EXPECT_EQ(functionKeyEquivalent(&item), 0xF704);
    EXPECT_EQ(keyEquivalent(&item), stringForkeyEquivalentFunctionKey(0xF704));
    // With no mask set, Command applies, so F1 first appears as Ctrl+F1. Setting the mask to 0
    // afterwards updates the existing shortcut to plain F1.
    EXPECT_EQ(item.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    setKeyEquivalentModifierMask(&item, 0);
    EXPECT_EQ(item.shortcut(), QKeySequence(Qt::Key_F1));

    const QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::AltModifier);
    const KeyEquivalentEvent event = KeyEquivalentEvent::fromKeyEvent(f5);
    // Function keys are numbered in sequence: F1 is 0xF704, so F5 is 0xF704 + 4 = 0xF708.
    EXPECT_EQ(event.charactersIgnoringModifiers, stringForkeyEquivalentFunctionKey(0xF708));
    EXPECT_EQ(event.modifierFlags, quint64(AlternateKeyMask));
    const QKeyEvent shiftedA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // Shift still shows in the character, which is "A" and not "a", while Qt's Control is reported
    // as Command.
    EXPECT_EQ(KeyEquivalentEvent::fromKeyEvent(shiftedA).charactersIgnoringModifiers, "A");
    EXPECT_EQ(KeyEquivalentEvent::fromKeyEvent(shiftedA).modifierFlags, quint64(CommandKeyMask | ShiftKeyMask));
    // The way back to Qt crosses the two keys: Control becomes Meta and Command becomes Control.
    EXPECT_EQ(qtModifiersFromFlags(ControlKeyMask | CommandKeyMask), Qt::MetaModifier | Qt::ControlModifier);
}

TEST(MenuHVKitAdditions, GlobalItemsTakeTheirStateFromTheLocalOnes)
{
    QAction local("Local"), global("Global"), unrelated("Unrelated");
    setAction(&local, "toggleRuler:");
    setAction(&global, "toggleRuler:");
    setAction(&unrelated, "print:");
    // The block also sets the state while validating, so validation must run before the state is
    // copied to the global item.
    setValidationBlock(&local, [](QAction *item, const QVariant &) {
        setState(item, 1);
        return false;
    });
    setDynamicTitleBlock(&local, [](QAction *, const QVariant &) { return QStringLiteral("Hide Ruler"); });
    setDynamicHiddenBlock(&local, [](QAction *, const QVariant &) { return false; });
    setKeyEquivalent(&local, "r", [](QAction *, const QVariant &) { return false; });

    // The local item is found by its action, past the unrelated one. The result is the answer of
    // its validation block, here false, and the state, title and key equivalent are taken over
    // with it.
    EXPECT_FALSE(validateGlobalMenuItemWithLocal(&global, {&unrelated, &local}));
    EXPECT_FALSE(global.isEnabled());
    EXPECT_EQ(state(&global), 1);
    EXPECT_EQ(global.text(), "Hide Ruler");
    EXPECT_EQ(keyEquivalent(&global), "r");
    // False is also the answer when nothing matches, so the return value alone does not tell the
    // two cases apart; the untouched item does.
    EXPECT_FALSE(validateGlobalMenuItemWithLocal(&unrelated, {&local}));
    EXPECT_TRUE(unrelated.isEnabled()) << "without a matching local item nothing is copied";

    OutputCapture capture;
    // Copying between two items that do not stand for the same command breaks a precondition and
    // is reported.
    updateMenuItemState(&local, &unrelated);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for [self targetsEqualAction:other]"));
}

TEST(MenuHVKitAdditions, InsertionBeyondTheEndIsLoggedAndRefused)
{
    QMenu menu("Menu");
    addItemWithTitle(&menu, "A");
    QAction item("B");
    OutputCapture capture;
    // Index 3 is beyond a menu of one item. The log gives the index with the item count in
    // brackets, as in "3 (1)".
    EXPECT_FALSE(hv_insertItem(&menu, &item, 3));
    EXPECT_FALSE(hv_insertItem(&menu, nullptr, 0));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("newItem: <QAction:"));
    EXPECT_TRUE(log.contains("index: 3 (1)"));
    EXPECT_TRUE(log.contains("self: <QMenu:"));
    EXPECT_TRUE(log.contains("newItem: (null)"));
    EXPECT_EQ(describe(menu), QStringList({"A"}));
    // The earlier refusal left the item unchanged, so it can still be inserted at a valid index.
    EXPECT_TRUE(hv_insertItem(&menu, &item, 0));
    EXPECT_EQ(describe(menu), QStringList({"B", "A"}));
}

TEST(MenuHVKitAdditions, WindowShortcutsSendShownEquivalentsAndBeepForHiddenOnes)
{
    QMainWindow window;
    auto *editor = new ValidatingEditor;
    window.setCentralWidget(editor);
    QMenu *edit = window.menuBar()->addMenu("Edit");
    QAction *find = addItemWithTitle(edit, "Find");
    bool hidden = true;
    int found = 0;
    QObject::connect(find, &QAction::triggered, [&] { ++found; });
    setKeyEquivalent(find, "f", [&](QAction *, const QVariant &) { return hidden; });
    // Installed after the equivalent is set, so the handler's list contains it from the start.
    HVMenuKeyEquivalentHandler *handler = HVMenuKeyEquivalentHandler::install(&window, window.menuBar());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(HVMenuKeyEquivalentHandler::handlerForWindow(&window), handler);
    // The handler listens for the key although the item is hidden and shows no shortcut of its
    // own; otherwise the hidden equivalent could not beep.
    EXPECT_EQ(handler->keySequences(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F)});

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    // The key goes to the focus widget, which also validates the items, so the focus must have
    // arrived before the first key press.
    ASSERT_TRUE(runMainLoopUntil([&] { return editor->hasFocus(); }));

    BeepCounter beeper;
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(beeper.beeps, 1);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(editor->validated.isEmpty()) << "the focus widget validates";

    hidden = false;
    // The item now has a real shortcut next to the handler's. The count of exactly 1 below shows
    // that one key press does not trigger it twice.
    setKeyEquivalent(find, resolvedKeyEquivalent(find));
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(found, 1) << "shown and enabled, the key sends the action";
    EXPECT_EQ(beeper.beeps, 1);

    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(found, 1) << "with an extra modifier the key is passed on";
    EXPECT_EQ(beeper.beeps, 1);

    // An item added later gets its shortcut on the next pass of the event loop.
    QAction *replace = addItemWithTitle(edit, "Replace");
    setKeyEquivalent(replace, "r", [](QAction *, const QVariant &) { return true; });
    // The handler notices the new item only when the event loop runs, so the key must not be sent
    // before its list has grown to two.
    ASSERT_TRUE(runMainLoopUntil([&] { return handler->keySequences().size() == 2; }));
    // The new equivalent is hidden, so its key beeps once more, bringing the count to 2.
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(beeper.beeps, 2);
}

TEST(ButtonHVKitAdditions, ImagePositionFollowsTheTitle)
{
    int clicks = 0;
    // The buttons come without a parent, so the test owns them.
    std::unique_ptr<QPushButton> imageOnly(env_buttonWithImage(solidIcon(Qt::blue), [&] { ++clicks; }));
    EXPECT_EQ(imageOnly->property("imagePosition").toInt(), ImageOnly);
    EXPECT_TRUE(imageOnly->text().isEmpty());
    std::unique_ptr<QPushButton> both(env_buttonWithTitle("Go", solidIcon(Qt::blue), [&] { ++clicks; }));
    EXPECT_EQ(both->property("imagePosition").toInt(), ImageLeft);
    std::unique_ptr<QPushButton> titled(env_buttonWithTitle("Go", [&] { ++clicks; }));
    // A title without an image keeps the same position as one with an image; only a button without
    // a title is image only.
    EXPECT_EQ(titled->property("imagePosition").toInt(), ImageLeft);
    EXPECT_TRUE(titled->icon().isNull());
    EXPECT_EQ(titled->font().pixelSize(), 13);
    EXPECT_GE(titled->width(), titled->sizeHint().width()) << "sized to fit";
    titled->click();
    imageOnly->click();
    // One click each from the titled and the image-only button, which shows that both kinds run
    // their block.
    EXPECT_EQ(clicks, 2);
}
