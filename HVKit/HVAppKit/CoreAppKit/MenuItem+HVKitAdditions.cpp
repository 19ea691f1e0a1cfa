/*
 * Gives QAction the menu-item data it lacks, kept as dynamic properties on the action so that it
 * lives and dies with it. Setters store a value and apply it where it shows; blocks are read back
 * when they are needed and compute enabled state, visibility, title or key equivalent. A key
 * equivalent is a one-character text with modifier flags, translated here to and from Qt keys. An
 * item with a hideable key also has a fixed reference: the reference decides which key the item
 * answers, the current key equivalent whether it triggers or beeps. Global items take over the
 * computed values of the local item they match.
 */
#include "MenuItem+HVKitAdditions.h"

#include "HVDebug.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/AppKit/ResponderChain.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace MenuItemHVKitAdditions {

// QAction declares none of these properties, so setting one does not emit changed(), and setting
// an invalid variant removes it.
const char *const IdentifierKey = "identifier";
const char *const HiliteImageKey = "hiliteImage";
const char *const NormalImageKey = "normalImage";
const char *const ActionBlockKey = "actionBlock";
const char *const ValidationBlockKey = "validationBlock";
const char *const DynamicHiddenKey = "dynamicHidden";
const char *const DynamicTitleBlockKey = "dynamicTitleBlock";
const char *const DynamicKeyEquivalentKey = "dynamicKeyEquivalent";
const char *const DynamicKeyEquivalentHiddenKey = "dynamicKeyEquivalentHidden";
const char *const DynamicKeyEquivalentReferenceKey = "dynamicKeyEquivalentReference";
const char *const TagKey = "tag";
const char *const ActionKey = "action";
const char *const StateKey = "state";
const char *const KeyEquivalentKey = "keyEquivalent";
const char *const KeyEquivalentModifierMaskKey = "keyEquivalentModifierMask";
const char *const ActionBlockConnectedKey = "HVActionBlockConnected";

// Marks an item that runs its own block. setAction and the triggered handler compare against this
// name to tell such an item from one that sends another action.
const QString PerformActionBlockAction = QStringLiteral("performActionBlock");

template<typename Block>
Block blockForKey(const QAction *item, const char *key)
{
    // A missing property yields an empty block, so callers test the block itself and need no
    // separate look-up.
    return item ? item->property(key).value<Block>() : Block();
}

template<typename Block>
void storeBlock(QAction *item, const char *key, Block block)
{
    // An empty block removes the property instead of storing an empty function.
    item->setProperty(key, block ? QVariant::fromValue(std::move(block)) : QVariant());
}

// Keys that stand for one character of the platform's function-key range (and a few control
// characters), so that key equivalents compare as the one-character texts they are.
struct KeyCharacter
{
    int key;
    ushort character;
};
// Searched by key and by character, so each of both may appear only once or the translation there
// and back would disagree.
constexpr KeyCharacter keyCharacters[] = {
    {Qt::Key_Up, 0xF700},       {Qt::Key_Down, 0xF701},     {Qt::Key_Left, 0xF702},
    {Qt::Key_Right, 0xF703},    {Qt::Key_Insert, 0xF727},   {Qt::Key_Delete, 0xF728},
    {Qt::Key_Home, 0xF729},     {Qt::Key_End, 0xF72B},      {Qt::Key_PageUp, 0xF72C},
    {Qt::Key_PageDown, 0xF72D}, {Qt::Key_Return, 0x000D},   {Qt::Key_Enter, 0x0003},
    {Qt::Key_Tab, 0x0009},      {Qt::Key_Escape, 0x001B},   {Qt::Key_Backspace, 0x007F},
};
constexpr ushort firstFunctionKeyCharacter = 0xF704; // F1; F35 is 0xF726

// Menus redraw an item on its changed() signal.
void changedMenus(QAction *item)
{
    Q_EMIT item->changed();
}

} // namespace MenuItemHVKitAdditions

using namespace MenuItemHVKitAdditions;

namespace HVKitAdditions {

Qt::KeyboardModifiers qtModifiersFromFlags(quint64 flags)
{
    return platform::qtModifiersFromModifierFlags(flags);
}

quint64 flagsFromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    return platform::modifierFlagsFromQt(modifiers);
}

KeyEquivalentEvent KeyEquivalentEvent::fromKeyEvent(const QKeyEvent &event)
{
    KeyEquivalentEvent result;
    result.type = event.type() == QEvent::KeyPress ? KeyDownEventType : 11;
    result.modifierFlags = flagsFromQtModifiers(event.modifiers());
    result.charactersIgnoringModifiers = keyEquivalentForQtKey(event.key(), event.modifiers());
    return result;
}

bool KeyEquivalentEvent::isModifierKeyDownExclusive(quint64 mask) const
{
    // At least one modifier of the mask must be held and none of AllModifierKeysMask outside it.
    // For a mask of Command, Command alone passes, while Command with a further modifier fails,
    // and so does no modifier at all. An empty mask never matches.
    return (modifierFlags & mask) != 0 && (modifierFlags & (mask ^ AllModifierKeysMask)) == 0;
}

QString keyEquivalentForQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The table goes first, because these keys lie outside the character ranges tested below.
    for (const KeyCharacter &entry : keyCharacters)
        if (entry.key == key)
            return QString(QChar(entry.character));
    // F3 is two past F1 and gives 0xF704 + 2 = 0xF706.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QString(QChar(ushort(firstFunctionKeyCharacter + (key - Qt::Key_F1))));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        // Letters as typed without Command and Option: lower case unless Shift is held.
        const QChar character(key);
        return QString(modifiers.testFlag(Qt::ShiftModifier) ? character : character.toLower());
    }
    // Qt key codes below 0x01000000 are Unicode characters, so 0xC4 gives the lower-case 0xE4.
    // Shift is not considered here. Keys that are neither in the table nor characters end up as
    // the empty text.
    if (key > 0 && key < 0x01000000)
        return QString(QChar(ushort(key))).toLower();
    return QString();
}

int qtKeyForKeyEquivalent(const QString &keyEquivalent)
{
    if (keyEquivalent.isEmpty())
        return 0;
    // Only the first character counts; a key equivalent is one character long.
    const ushort character = keyEquivalent.at(0).unicode();
    for (const KeyCharacter &entry : keyCharacters)
        if (entry.character == character)
            return entry.key;
    // The inverse of the F-key step above: 0xF706 is two past the first and gives F3, and an
    // offset of 34 reaches F35.
    if (character >= firstFunctionKeyCharacter && character <= firstFunctionKeyCharacter + 34)
        return Qt::Key_F1 + (character - firstFunctionKeyCharacter);
    // Qt's codes for letters are the capitals, so "s" has to become 0x53 to name the S key.
    return QChar(character).toUpper().unicode();
}

QKeySequence keySequenceForKeyEquivalent(const QString &keyEquivalent, quint64 modifierMask)
{
    const int key = qtKeyForKeyEquivalent(keyEquivalent);
    // An empty sequence is a valid answer: applied to an item, it takes the shortcut away. Past
    // this point the text has a first character.
    if (!key)
        return QKeySequence();
    // An upper-case letter stands for the letter with Shift, as the menus show it.
    quint64 mask = modifierMask;
    const QChar character = keyEquivalent.at(0);
    // The function-key characters are private-use code points and no letters, so they never gain a
    // Shift here.
    if (character.isLetter() && character.isUpper())
        mask |= ShiftKeyMask;
    return QKeySequence(QKeyCombination(qtModifiersFromFlags(mask), Qt::Key(key)));
}

// ---- Construction ----

QAction *menuItemWithTitle(const QString &title)
{
    // The item has no parent, so it belongs to the caller until someone gives it one, as
    // addItemWithTitle does.
    return new QAction(title);
}

QAction *menuItemWithTitle(const QString &title, int tag)
{
    QAction *item = menuItemWithTitle(title);
    setTag(item, tag);
    return item;
}

QAction *menuItemWithTitle(const QString &title, const QVariant &representedObject)
{
    QAction *item = menuItemWithTitle(title);
    item->setData(representedObject);
    return item;
}

// ---- Identity ----

QString identifier(const QAction *item)
{
    return item ? item->property(IdentifierKey).toString() : QString();
}

void setIdentifier(QAction *item, const QVariant &identifier)
{
    if (!item)
        return;
    // An invalid variant is let through and clears the identifier. Any type other than text is
    // reported, and the former identifier stays.
    if (identifier.isValid() && identifier.metaType() != QMetaType::fromType<QString>()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [identifier isKindOfClass:NSString.class]");
        return;
    }
    item->setProperty(IdentifierKey, identifier);
}

int tag(const QAction *item)
{
    return item ? item->property(TagKey).toInt() : 0;
}

void setTag(QAction *item, int tag)
{
    item->setProperty(TagKey, tag);
}

QString action(const QAction *item)
{
    return item ? item->property(ActionKey).toString() : QString();
}

void setAction(QAction *item, const QString &action)
{
    platform::ResponderChain::setItemAction(item, action);
    // An item that ran its own block sends any other action through the responder chain again.
    if (action != PerformActionBlockAction && platform::ResponderChain::itemPerformsItself(item))
        platform::ResponderChain::setItemTarget(item, {});
}

int state(const QAction *item)
{
    if (!item)
        return 0;
    // The check mark is the truth for on and off (the user may toggle it); only mixed is kept apart.
    if (item->isChecked())
        return 1;
    return item->property(StateKey).toInt() == -1 ? -1 : 0;
}

void setState(QAction *item, int state)
{
    item->setProperty(StateKey, state);
    // State 0 does not make an item checkable, so clearing a plain item, as setSelectedItemWithTag
    // does, gives it no check mark. Mixed (-1) makes it checkable but unchecked, and the stored
    // property tells it from off.
    if (state != 0)
        item->setCheckable(true);
    if (item->isCheckable())
        item->setChecked(state == 1);
}

// ---- Key equivalent ----

QString keyEquivalent(const QAction *item)
{
    return item ? item->property(KeyEquivalentKey).toString() : QString();
}

namespace MenuItemHVKitAdditions {

// Has to run after a change of the key equivalent, the mask or the reference, since the shortcut
// and its context are made from all three; their setters call it last.
void applyShortcut(QAction *item)
{
    // An item whose key equivalent can be hidden answers the keyboard through its window (a hidden
    // one must still beep): its own shortcut only shows in the menu and acts while the menu has the
    // keyboard, so that the window never sees two shortcuts for one key.
    const bool hideable = !dynamicKeyEquivalentReference(item).isEmpty();
    item->setShortcutContext(hideable ? Qt::WidgetShortcut : Qt::WindowShortcut);
    // While the key is hidden the key equivalent is empty, so the sequence is empty too and the
    // menu shows no key.
    item->setShortcut(keySequenceForKeyEquivalent(keyEquivalent(item), keyEquivalentModifierMask(item)));
}

} // namespace MenuItemHVKitAdditions

void setKeyEquivalent(QAction *item, const QString &keyEquivalent)
{
    if (!item)
        return;
    item->setProperty(KeyEquivalentKey, keyEquivalent);
    MenuItemHVKitAdditions::applyShortcut(item);
}

quint64 keyEquivalentModifierMask(const QAction *item)
{
    const QVariant stored = item ? item->property(KeyEquivalentModifierMaskKey) : QVariant();
    // Tests whether a mask was stored and not its value: an item without one uses Command, while a
    // stored 0 really means no modifiers.
    return stored.isValid() ? stored.toULongLong() : quint64(CommandKeyMask);
}

void setKeyEquivalentModifierMask(QAction *item, quint64 mask)
{
    item->setProperty(KeyEquivalentModifierMaskKey, mask);
    MenuItemHVKitAdditions::applyShortcut(item);
}

// ---- Images ----

QIcon hiliteImage(const QAction *item)
{
    return item ? item->property(HiliteImageKey).value<QIcon>() : QIcon();
}

void setHiliteImage(QAction *item, const QIcon &image)
{
    // Only stored; the icon changes when the pointer reaches the item. A null image removes the
    // property, so that readers find no highlight image.
    item->setProperty(HiliteImageKey, image.isNull() ? QVariant() : QVariant::fromValue(image));
}

QIcon normalImage(const QAction *item)
{
    return item ? item->property(NormalImageKey).value<QIcon>() : QIcon();
}

void setNormalImage(QAction *item, const QIcon &image)
{
    item->setProperty(NormalImageKey, image.isNull() ? QVariant() : QVariant::fromValue(image));
    // Unlike the highlight image this one shows at once, and a null image takes the icon away.
    item->setIcon(image);
}

// ---- Blocks ----

HVMenuItemActionBlock actionBlock(const QAction *item)
{
    return blockForKey<HVMenuItemActionBlock>(item, ActionBlockKey);
}

void setActionBlock(QAction *item, HVMenuItemActionBlock block)
{
    storeBlock(item, ActionBlockKey, std::move(block));
    setAction(item, PerformActionBlockAction);
    // The item is its own target: the responder chain leaves its action to it.
    platform::ResponderChain::setItemTarget(item, static_cast<QObject *>(item));
    // Connected once per item. The handler looks up the block when it fires, so replacing the
    // block needs no new connection, while a second connection would run it twice.
    if (!item->property(ActionBlockConnectedKey).toBool()) {
        item->setProperty(ActionBlockConnectedKey, true);
        QObject::connect(item, &QAction::triggered, item, [item] {
            // Only while the item still sends its block: a later action replaces it.
            if (action(item) == PerformActionBlockAction)
                performActionBlock(item);
        });
    }
}

void performActionBlock(QAction *item)
{
    // A copy: it stays alive while it runs, even if it replaces the item's blocks.
    const HVMenuItemActionBlock block = actionBlock(item);
    if (!hvdebug::checkNil(block, false, "self.actionBlock", "", HV_CHECK_SITE(false)))
        return;
    // The block must not delete the item at once, as its icon is read afterwards; deleteLater is
    // possible.
    block(item, item->data());
    // The item was probably highlighted when it was chosen, so its normal image is put back. An
    // item that shows no icon is not given one.
    const QIcon normal = normalImage(item);
    if (!item->icon().isNull() && !normal.isNull())
        item->setIcon(normal);
}

HVMenuItemFlagBlock validationBlock(const QAction *item)
{
    return blockForKey<HVMenuItemFlagBlock>(item, ValidationBlockKey);
}

void setValidationBlock(QAction *item, HVMenuItemFlagBlock block)
{
    storeBlock(item, ValidationBlockKey, std::move(block));
}

void performValidationBlock(QAction *item)
{
    const HVMenuItemFlagBlock block = validationBlock(item);
    // Without a block the enabled state stays as it was set by hand.
    if (!block)
        return;
    item->setEnabled(block(item, item->data()));
    changedMenus(item);
}

HVMenuItemFlagBlock dynamicHiddenBlock(const QAction *item)
{
    return blockForKey<HVMenuItemFlagBlock>(item, DynamicHiddenKey);
}

void setDynamicHiddenBlock(QAction *item, HVMenuItemFlagBlock block)
{
    storeBlock(item, DynamicHiddenKey, std::move(block));
}

void performHiddenBlock(QAction *item)
{
    const HVMenuItemFlagBlock block = dynamicHiddenBlock(item);
    if (!block)
        return;
    // The block answers whether to hide the item, so visibility is the opposite of its answer.
    item->setVisible(!block(item, item->data()));
    changedMenus(item);
}

HVMenuItemTextBlock dynamicTitleBlock(const QAction *item)
{
    return blockForKey<HVMenuItemTextBlock>(item, DynamicTitleBlockKey);
}

void setDynamicTitleBlock(QAction *item, HVMenuItemTextBlock block)
{
    // Stored as a copy, because the block runs right below to give the item its first title. After
    // that the title changes only when updateTitle or a direct setText is called; removing the
    // block keeps the last one.
    storeBlock(item, DynamicTitleBlockKey, block);
    if (block)
        item->setText(block(item, item->data()));
}

void updateTitle(QAction *item)
{
    const QString title = resolvedTitle(item);
    if (title != item->text())
        item->setText(title);
}

HVMenuItemTextBlock dynamicKeyEquivalentBlock(const QAction *item)
{
    return blockForKey<HVMenuItemTextBlock>(item, DynamicKeyEquivalentKey);
}

void setDynamicKeyEquivalentBlock(QAction *item, HVMenuItemTextBlock block)
{
    HVEnsureNotNil(block);
    // An empty block fails the check above but is still stored, which removes the earlier block;
    // the key equivalent then keeps its last value.
    storeBlock(item, DynamicKeyEquivalentKey, block);
    if (block)
        setKeyEquivalent(item, block(item, item->data()));
}

HVMenuItemFlagBlock dynamicKeyEquivalentHiddenBlock(const QAction *item)
{
    return blockForKey<HVMenuItemFlagBlock>(item, DynamicKeyEquivalentHiddenKey);
}

void setDynamicKeyEquivalentHiddenBlock(QAction *item, HVMenuItemFlagBlock block)
{
    HVEnsureNotNil(block);
    storeBlock(item, DynamicKeyEquivalentHiddenKey, std::move(block));
}

QString dynamicKeyEquivalentReference(const QAction *item)
{
    // The key the item stands for, whether it is hidden at the moment or not. Empty means that
    // performGlobalMenuKeyEquivalent passes the item over.
    return item ? item->property(DynamicKeyEquivalentReferenceKey).toString() : QString();
}

namespace MenuItemHVKitAdditions {

bool checkKeyEquivalent(const QString &keyEquivalent)
{
    if (!HVEnsureNotNil(keyEquivalent))
        return false;
    return hvdebug::compareIntegers(keyEquivalent.length(), 0, std::greater<long long>(), "keyEquivalent.length", ">",
                                    "0", HV_CHECK_SITE(false));
}

} // namespace MenuItemHVKitAdditions

void setDynamicKeyEquivalentReference(QAction *item, const QString &keyEquivalent)
{
    // An empty reference would make every item answer keys without characters.
    if (!MenuItemHVKitAdditions::checkKeyEquivalent(keyEquivalent))
        return;
    item->setProperty(DynamicKeyEquivalentReferenceKey, keyEquivalent);
    // The first reference moves the item's shortcut from the window to its widget context, so it
    // has to be applied again even though the key itself is unchanged.
    MenuItemHVKitAdditions::applyShortcut(item);
}

bool hasDynamicBlocks(const QAction *item)
{
    // These are the five blocks that cleanupGlobalMenuItems removes; the action block does not
    // count. A new kind of dynamic block belongs in both places.
    return validationBlock(item) || dynamicHiddenBlock(item) || dynamicTitleBlock(item)
           || dynamicKeyEquivalentBlock(item) || dynamicKeyEquivalentHiddenBlock(item);
}

void setKeyEquivalent(QAction *item, const QString &keyEquivalent, HVMenuItemFlagBlock dynamicHiddenBlock)
{
    // Both arguments are checked before anything is stored, so a refused call leaves the item as
    // it was.
    if (!MenuItemHVKitAdditions::checkKeyEquivalent(keyEquivalent) || !HVEnsureNotNil(dynamicHiddenBlock))
        return;
    // The hiding block and the reference must be in place before the key block is set, because
    // setting that block runs it at once and it reads both from the item. In the other order the
    // first result would be an empty key.
    setDynamicKeyEquivalentHiddenBlock(item, std::move(dynamicHiddenBlock));
    setDynamicKeyEquivalentReference(item, keyEquivalent);
    // The item is held weakly: the block lives in the item's own properties.
    QPointer<QAction> weakItem(item);
    // Reads the item's properties on each run, so a hiding block or reference replaced later takes
    // effect. With the reference "p" it answers "" while the hiding block says true, and "p"
    // otherwise.
    setDynamicKeyEquivalentBlock(item, [weakItem](QAction *, const QVariant &) {
        QAction *strong = weakItem.data();
        if (!strong)
            return QString();
        const HVMenuItemFlagBlock hidden = dynamicKeyEquivalentHiddenBlock(strong);
        if (hidden && hidden(strong, strong->data()))
            return QString();
        return dynamicKeyEquivalentReference(strong);
    });
    setKeyEquivalent(item, dynamicKeyEquivalentBlock(item)(item, item->data()));
}

void setFunctionKeyEquivalent(QAction *item, ushort functionKey, HVMenuItemFlagBlock dynamicHiddenBlock)
{
    setKeyEquivalent(item, stringForkeyEquivalentFunctionKey(functionKey), std::move(dynamicHiddenBlock));
}

void setFunctionKeyEquivalent(QAction *item, ushort functionKey)
{
    setKeyEquivalent(item, stringForkeyEquivalentFunctionKey(functionKey));
}

ushort functionKeyEquivalent(const QAction *item)
{
    const QString key = keyEquivalent(item);
    // Answers the first character of any key equivalent, not just of function keys: "p" gives
    // 0x70, and 0 means there is none.
    return key.isEmpty() ? 0 : key.at(0).unicode();
}

QString stringForkeyEquivalentFunctionKey(ushort functionKey)
{
    return QString(QChar(functionKey));
}

// ---- Resolved values ----

bool resolvedEnabled(QAction *item)
{
    // Computes the answer without storing it in the item. The block runs on each call, so it has
    // to bear being run several times in one update.
    const HVMenuItemFlagBlock block = validationBlock(item);
    return block ? block(item, item->data()) : item->isEnabled();
}

int resolvedState(QAction *item)
{
    if (const HVMenuItemFlagBlock block = validationBlock(item))
        block(item, item->data()); // for what it does to the item's state
    return state(item);
}

bool resolvedHidden(QAction *item)
{
    const HVMenuItemFlagBlock block = dynamicHiddenBlock(item);
    // Without a block, an item counts as hidden when it is not visible.
    return block ? block(item, item->data()) : !item->isVisible();
}

QString resolvedTitle(QAction *item)
{
    // Falls back to the present text, which makes updateTitle do nothing for an item without a
    // title block.
    const HVMenuItemTextBlock block = dynamicTitleBlock(item);
    return block ? block(item, item->data()) : item->text();
}

QString resolvedKeyEquivalent(QAction *item)
{
    const HVMenuItemTextBlock block = dynamicKeyEquivalentBlock(item);
    return block ? block(item, item->data()) : keyEquivalent(item);
}

bool performGlobalMenuKeyEquivalent(QAction *item, const KeyEquivalentEvent &event,
                                    HVMenuItemValidating *validationTarget)
{
    const QString reference = dynamicKeyEquivalentReference(item);
    if (reference.isEmpty())
        return false;
    if (validationTarget)
        validationTarget->validateMenuItem(item); // may set the item's state; its answer is not used
    // Compared with the reference, so an item whose key is hidden still claims it and can refuse
    // it with a beep.
    if (event.charactersIgnoringModifiers != reference)
        return false;
    if (!event.isModifierKeyDownExclusive(keyEquivalentModifierMask(item)))
        return false;
    // With the reference "p" and its modifiers held, a shown key equals "p" and triggers; a hidden
    // one is empty and beeps. Both answer true, so the key goes no further to another item.
    if (item->isEnabled() && keyEquivalent(item) == reference)
        item->trigger();
    else
        platform::Application::beep();
    return true;
}

// ---- Local and global items ----

bool targetsEqualAction(const QAction *item, const QAction *other)
{
    if (!item || !other)
        return false;
    const QString name = identifier(item);
    // Equal identifiers settle the match. Different ones do not rule it out: action and tag are
    // still compared, so items that share an action need different tags to be told apart.
    if (!name.isEmpty() && name == identifier(other))
        return true;
    const int tagA = tag(item), tagB = tag(other);
    return action(item) == action(other) && ((tagA == 0 && tagB == 0) || tagA == tagB);
}

void updateMenuItemState(QAction *item, QAction *global)
{
    if (!item || !global)
        return;
    // A mismatch is only reported; the values are copied all the same.
    if (!targetsEqualAction(item, global))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [self targetsEqualAction:other]");
    const bool enabled = resolvedEnabled(item);
    // Each value is written only when it differs, so an unchanged global item sends no change and
    // causes no redraw or rebuild of shortcuts.
    if (global->isEnabled() != enabled)
        global->setEnabled(enabled);
    const int itemState = resolvedState(item);
    if (state(global) != itemState)
        setState(global, itemState);
    const bool hidden = resolvedHidden(item);
    // Equality means disagreement here: the global item is visible though it should be hidden, or
    // the reverse.
    if (global->isVisible() == hidden)
        global->setVisible(!hidden);
    const QString title = resolvedTitle(item);
    if (global->text() != title)
        global->setText(title);
    // Only the current key is passed on, which is empty while the local item hides it. The global
    // item's reference is left alone.
    const QString key = resolvedKeyEquivalent(item);
    if (keyEquivalent(global) != key)
        setKeyEquivalent(global, key);
}

bool validateGlobalMenuItemWithLocal(QAction *global, const QList<QAction *> &locals)
{
    for (QAction *local : locals) {
        // The first matching local item decides, so the order of the list matters. Without a match
        // the answer is false and the global item is not changed.
        if (local && targetsEqualAction(global, local)) {
            updateMenuItemState(local, global);
            return resolvedEnabled(local);
        }
    }
    return false;
}

void cleanupGlobalMenuItems(const QList<QAction *> &items)
{
    for (QAction *item : items) {
        if (!item)
            continue;
        // Without these blocks the item's values come from the local items alone. Identifier,
        // action, tag and key reference stay, as matching and key handling still need them.
        for (const char *key : {ValidationBlockKey, DynamicHiddenKey, DynamicTitleBlockKey, DynamicKeyEquivalentKey,
                                DynamicKeyEquivalentHiddenKey})
            item->setProperty(key, QVariant());
        // Submenus are cleaned to any depth.
        if (QMenu *submenu = item->menu(); submenu && !submenu->actions().isEmpty())
            cleanupGlobalMenuItems(submenu->actions());
    }
}

} // namespace HVKitAdditions
