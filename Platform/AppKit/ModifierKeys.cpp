/*
 * Translates modifier sets bit by bit between Qt and the kit's flags, the two functions being
 * mirror images. Qt's Ctrl+Shift becomes bits 20 and 17, 0x120000, and back again.
 */
#include "Platform/AppKit/ModifierKeys.h"

namespace platform {

quint64 modifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlagShift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlagCommand;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlagOption;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlagControl;
    return flags;
}

// Caps Lock has no Qt modifier, so its flag is dropped here and does not survive a round trip.
Qt::KeyboardModifiers qtModifiersFromModifierFlags(quint64 flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & ModifierFlagShift)
        modifiers |= Qt::ShiftModifier;
    if (flags & ModifierFlagCommand)
        modifiers |= Qt::ControlModifier;
    if (flags & ModifierFlagOption)
        modifiers |= Qt::AltModifier;
    if (flags & ModifierFlagControl)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

} // namespace platform
