/*
 * Turns Qt input events into platform-neutral modifier bits and single UTF-16 characters, so that
 * shortcut tests need not look at Qt key codes. The calls build on each other: keyDown asks
 * keyCodeWithModifiersDown, which checks the modifiers first and then looks up the character. No
 * state is kept, and a null event is accepted throughout, reading as no modifiers and no
 * character.
 */
#include "Event+HVKitAdditions.h"

#include "Platform/AppKit/ModifierKeys.h"

#include <QChar>
#include <QKeyEvent>

namespace HVKitAdditions {

namespace EventHVKitAdditions {

constexpr std::uint64_t kControl = HVEventModifierFlagControl;
constexpr std::uint64_t kOption = HVEventModifierFlagOption;
constexpr std::uint64_t kCommand = HVEventModifierFlagCommand;

// Keys without a printable character, as the desktop's key events name them, so that stored
// shortcuts compare the same on every platform.
quint16 functionKeyCharacter(int key)
{
    // The result 0 means "not in the table" and sends the caller on to its printable-key path.
    switch (key) {
    case Qt::Key_Return: return 0x0D;
    case Qt::Key_Enter: return 0x03;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Backtab: return 0x19;
    case Qt::Key_Backspace: return 0x7F;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Up: return 0xF700;
    case Qt::Key_Down: return 0xF701;
    case Qt::Key_Left: return 0xF702;
    case Qt::Key_Right: return 0xF703;
    case Qt::Key_Insert: return 0xF727;
    case Qt::Key_Delete: return 0xF728;
    case Qt::Key_Home: return 0xF729;
    case Qt::Key_End: return 0xF72B;
    case Qt::Key_PageUp: return 0xF72C;
    case Qt::Key_PageDown: return 0xF72D;
    default: break;
    }
    // Relies on Qt numbering F1 to F35 consecutively: F5 gives 0xF704 + 4 = 0xF708, and F35 gives
    // 0xF726, just below the value for Insert.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return quint16(0xF704 + (key - Qt::Key_F1));
    return 0;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace EventHVKitAdditions

std::uint64_t modifierFlags(const QInputEvent *event)
{
    return event ? platform::modifierFlagsFromQt(event->modifiers()) : 0;
}

bool modifiersDown(const QInputEvent *event, std::uint64_t mask)
{
    using namespace EventHVKitAdditions;
    // A null event gives 0 here, so mask 0 answers true for it; the character lookup still rejects
    // that event.
    const std::uint64_t flags = modifierFlags(event);
    const bool control = flags & kControl;
    const bool option = flags & kOption;
    const bool command = flags & kCommand;
    switch (mask) {
    case 0:
        return flags == 0;
    case HVEventModifierFlagShift:
        return flags & HVEventModifierFlagShift;
    case kControl:
        return control && !option && !command;
    case kOption:
        return option && !control && !command;
    case kCommand:
        return command && !control && !option;
    // In the combined masks one of the keys is enough: Ctrl alone satisfies control + command,
    // while Ctrl with Alt fails because option must be up.
    case kControl | kCommand:
        return (control || command) && !option;
    case kOption | kCommand:
        return (option || command) && !control;
    case kControl | kOption | kCommand:
        return control || option || command;
    default:
        return false;
    }
}

quint16 keyCodeIgnoringModifiers(const QInputEvent *event)
{
    using namespace EventHVKitAdditions;
    // The type test must come before the cast below, which is valid for key events only.
    if (!event || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease
                   && event->type() != QEvent::ShortcutOverride))
        return HVEventNoCharacter;
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    const int key = keyEvent->key();
    if (isModifierKey(key))
        return HVEventNoCharacter;
    if (const quint16 character = functionKeyCharacter(key))
        return character;
    // Qt names printable keys by their unshifted character in upper case; the text would carry
    // what Ctrl or Alt made of it.
    if (key > 0 && key <= 0xFFFF && key != Qt::Key_unknown)
        return QChar(char16_t(key)).toLower().unicode();
    // Reached for keys outside the 16-bit range that the table lacks, and for unknown keys. The
    // printable path above turns Qt::Key_A (0x41) into 'a' (0x61).
    const QString text = keyEvent->text();
    return text.isEmpty() ? HVEventNoCharacter : text.at(0).unicode();
}

quint16 keyCodeWithModifiersDown(const QInputEvent *event, std::uint64_t mask)
{
    return modifiersDown(event, mask) ? keyCodeIgnoringModifiers(event) : HVEventNoCharacter;
}

bool keyDown(const QInputEvent *event, quint16 character, std::uint64_t mask)
{
    const quint16 typed = keyCodeWithModifiersDown(event, mask);
    // Without the first test, asking for 0xFFFF would match an event that typed nothing.
    return typed != HVEventNoCharacter && typed == character;
}

} // namespace HVKitAdditions
