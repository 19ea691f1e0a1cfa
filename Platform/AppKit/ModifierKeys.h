#pragma once

#include <QtGlobal>
#include <qnamespace.h>

namespace platform {

// The modifier flags of the key and mouse events the kit is written against, and the one place
// where they meet Qt's modifiers: Command is Ctrl, Option is Alt, Control is Meta, Shift is
// Shift. Every key test, shortcut and gesture goes through these two functions, so a key means
// the same in every window.
enum ModifierFlag : quint64 {
    ModifierFlagCapsLock = 1ull << 16,
    ModifierFlagShift = 1ull << 17,
    ModifierFlagControl = 1ull << 18,
    ModifierFlagOption = 1ull << 19,
    ModifierFlagCommand = 1ull << 20,
};

quint64 modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiersFromModifierFlags(quint64 flags);

} // namespace platform
