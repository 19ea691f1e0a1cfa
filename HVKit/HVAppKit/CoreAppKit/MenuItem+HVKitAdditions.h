#pragma once

#include "Platform/AppKit/UserInterfaceValidations.h"

#include <QIcon>
#include <QKeySequence>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QKeyEvent;

// Blocks kept with a menu item. Each is called with the item and its represented object.
using HVMenuItemActionBlock = std::function<void(QAction *item, const QVariant &representedObject)>;
using HVMenuItemFlagBlock = std::function<bool(QAction *item, const QVariant &representedObject)>;
using HVMenuItemTextBlock = std::function<QString(QAction *item, const QVariant &representedObject)>;
Q_DECLARE_METATYPE(HVMenuItemActionBlock)
Q_DECLARE_METATYPE(HVMenuItemFlagBlock)
Q_DECLARE_METATYPE(HVMenuItemTextBlock)

// Whoever answers validateMenuItem for the items a window's keys reach: it may set the item's
// state and answers whether the item is enabled. The responder chain asks the same interface of
// the target it finds for an item.
class HVMenuItemValidating : public platform::MenuItemValidation
{
};

// Operations that menu items lack: identity (identifier, tag, action name), blocks for the action,
// enabling, hiding, a dynamic title and a dynamic key equivalent, images swapped while the item is
// highlighted, key equivalents that can be hidden from the menu and still answer the keyboard, and
// the transfer of state from a local item carrying the blocks to the global item that stands for
// the same command. Everything is kept as properties of the QAction; the represented object is the
// action's data(). Main thread only.
namespace HVKitAdditions {

// Modifier flags of key equivalents and key events, as the rest of the kit counts them.
enum ModifierFlag : quint64 {
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20,
};
constexpr quint64 AllModifierKeysMask = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
constexpr int KeyDownEventType = 10;

// Command becomes Ctrl, Option Alt, Control Meta.
Qt::KeyboardModifiers qtModifiersFromFlags(quint64 flags);
quint64 flagsFromQtModifiers(Qt::KeyboardModifiers modifiers);

// The part of a key event that key equivalents look at.
struct KeyEquivalentEvent
{
    int type = KeyDownEventType;
    QString charactersIgnoringModifiers;
    quint64 modifierFlags = 0;

    static KeyEquivalentEvent fromKeyEvent(const QKeyEvent &event);
    // At least one flag of the mask is down and none of the other modifier keys.
    bool isModifierKeyDownExclusive(quint64 mask) const;
};

// The one-character text a key (letters, digits, function keys, arrows...) stands for as a key
// equivalent, and back. Empty or 0 when there is none.
QString keyEquivalentForQtKey(int key, Qt::KeyboardModifiers modifiers);
int qtKeyForKeyEquivalent(const QString &keyEquivalent);
// The shortcut a key equivalent and modifier mask make; empty for an empty key equivalent.
QKeySequence keySequenceForKeyEquivalent(const QString &keyEquivalent, quint64 modifierMask);

// ---- Construction ----
QAction *menuItemWithTitle(const QString &title);
QAction *menuItemWithTitle(const QString &title, int tag);
QAction *menuItemWithTitle(const QString &title, const QVariant &representedObject);

// ---- Identity ----
QString identifier(const QAction *item);
// Anything but a text is refused.
void setIdentifier(QAction *item, const QVariant &identifier);
int tag(const QAction *item);
void setTag(QAction *item, int tag);
// The name of the command the item sends (the action selector); empty for none.
QString action(const QAction *item);
void setAction(QAction *item, const QString &action);
// 1 on, 0 off, -1 mixed; an on item is shown checked.
int state(const QAction *item);
void setState(QAction *item, int state);

// ---- Key equivalent of the item as the menu shows it ----
QString keyEquivalent(const QAction *item);
void setKeyEquivalent(QAction *item, const QString &keyEquivalent);
// Command unless set otherwise.
quint64 keyEquivalentModifierMask(const QAction *item);
void setKeyEquivalentModifierMask(QAction *item, quint64 mask);

// ---- Images ----
QIcon hiliteImage(const QAction *item);
// Only stored: shown while the item is highlighted in a self-validating menu.
void setHiliteImage(QAction *item, const QIcon &image);
QIcon normalImage(const QAction *item);
// Stored and shown at once.
void setNormalImage(QAction *item, const QIcon &image);

// ---- Blocks ----
HVMenuItemActionBlock actionBlock(const QAction *item);
// Makes the item run the block when triggered (its action becomes "performActionBlock").
void setActionBlock(QAction *item, HVMenuItemActionBlock block);
void performActionBlock(QAction *item);
HVMenuItemFlagBlock validationBlock(const QAction *item);
void setValidationBlock(QAction *item, HVMenuItemFlagBlock block);
void performValidationBlock(QAction *item);
HVMenuItemFlagBlock dynamicHiddenBlock(const QAction *item);
void setDynamicHiddenBlock(QAction *item, HVMenuItemFlagBlock block);
void performHiddenBlock(QAction *item);
HVMenuItemTextBlock dynamicTitleBlock(const QAction *item);
// Sets the title at once; an empty block is stored and leaves the title alone.
void setDynamicTitleBlock(QAction *item, HVMenuItemTextBlock block);
void updateTitle(QAction *item);
HVMenuItemTextBlock dynamicKeyEquivalentBlock(const QAction *item);
// Sets the key equivalent at once; an empty block is reported, stored and changes nothing else.
void setDynamicKeyEquivalentBlock(QAction *item, HVMenuItemTextBlock block);
HVMenuItemFlagBlock dynamicKeyEquivalentHiddenBlock(const QAction *item);
void setDynamicKeyEquivalentHiddenBlock(QAction *item, HVMenuItemFlagBlock block);
QString dynamicKeyEquivalentReference(const QAction *item);
void setDynamicKeyEquivalentReference(QAction *item, const QString &keyEquivalent);
bool hasDynamicBlocks(const QAction *item);

// A key equivalent that the block can hide from the menu; hidden, it still answers the keyboard
// (with a beep) when the item's window handles key equivalents (see Menu+HVKitAdditions.h).
void setKeyEquivalent(QAction *item, const QString &keyEquivalent, HVMenuItemFlagBlock dynamicHiddenBlock);
void setFunctionKeyEquivalent(QAction *item, ushort functionKey, HVMenuItemFlagBlock dynamicHiddenBlock);
void setFunctionKeyEquivalent(QAction *item, ushort functionKey);
// The first character of the key equivalent, 0 without one.
ushort functionKeyEquivalent(const QAction *item);
QString stringForkeyEquivalentFunctionKey(ushort functionKey);

// ---- Values as the blocks give them ----
bool resolvedEnabled(QAction *item);
int resolvedState(QAction *item);
bool resolvedHidden(QAction *item);
QString resolvedTitle(QAction *item);
QString resolvedKeyEquivalent(QAction *item);

// Performs or refuses the item's hideable key equivalent; answers whether the key was consumed.
bool performGlobalMenuKeyEquivalent(QAction *item, const KeyEquivalentEvent &event,
                                    HVMenuItemValidating *validationTarget);

// ---- Local and global items ----
bool targetsEqualAction(const QAction *item, const QAction *other);
// Copies this item's resolved values onto the global item.
void updateMenuItemState(QAction *item, QAction *global);
bool validateGlobalMenuItemWithLocal(QAction *global, const QList<QAction *> &locals);
void cleanupGlobalMenuItems(const QList<QAction *> &items);

} // namespace HVKitAdditions
