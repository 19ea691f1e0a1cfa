/*
 * Answers modifier-key questions with bit masks. The overloads for events first turn the event
 * into flags and then use the tests on plain flags, so both kinds follow the same rules.
 */
#include "Event+Additions.h"

#include "HVDebug.h"

#include "Platform/AppKit/ModifierKeys.h"

#include <QInputEvent>

namespace EventAdditions {

quint64 allModifierKeysMask()
{
    return platform::ModifierFlagShift | platform::ModifierFlagControl | platform::ModifierFlagOption
        | platform::ModifierFlagCommand;
}

quint64 modifierFlags(const QInputEvent *event)
{
    // A missing event counts as no key held, so both tests answer false for it.
    return event ? platform::modifierFlagsFromQt(event->modifiers()) : 0;
}

bool isModifierKeyDown(quint64 flags, quint64 keyMask)
{
    if ((allModifierKeysMask() & keyMask) == 0)
        HVDebugBreak(QStringLiteral("#ensure failed for %1")
                         .arg(QStringLiteral("([self.class allModifierKeysMask] & keyMask) > 0")));
    return (flags & keyMask) != 0;
}

bool isModifierKeyDown(const QInputEvent *event, quint64 keyMask)
{
    return isModifierKeyDown(modifierFlags(event), keyMask);
}

bool isModifierKeyDownExclusive(quint64 flags, quint64 keyMask)
{
    // For a mask made of the four keys, the exclusive or leaves the remaining ones. With Shift as
    // the mask, Shift alone passes, while Shift with Command fails.
    const quint64 others = keyMask ^ allModifierKeysMask();
    return (flags & keyMask) != 0 && (flags & others) == 0;
}

bool isModifierKeyDownExclusive(const QInputEvent *event, quint64 keyMask)
{
    return isModifierKeyDownExclusive(modifierFlags(event), keyMask);
}

} // namespace EventAdditions
