#pragma once

#include <QtGlobal>

class QInputEvent;

// Modifier-key tests over the kit's modifier flags (platform::ModifierFlag); a Qt event's
// modifiers are read through the one mapping of platform::modifierFlagsFromQt().
namespace EventAdditions {

// 1966080: Shift, Control, Option and Command (bits 17 to 20); Caps Lock is not among them.
quint64 allModifierKeysMask();
quint64 modifierFlags(const QInputEvent *event);

// Whether any flag of the mask is held. A mask without any of the four keys is reported.
bool isModifierKeyDown(quint64 modifierFlags, quint64 keyMask);
bool isModifierKeyDown(const QInputEvent *event, quint64 keyMask);
// Whether a flag of the mask is held and no other of the four keys.
bool isModifierKeyDownExclusive(quint64 modifierFlags, quint64 keyMask);
bool isModifierKeyDownExclusive(const QInputEvent *event, quint64 keyMask);

} // namespace EventAdditions
