#pragma once

#include <QtGlobal>

#include <cstdint>

class QInputEvent;

// The questions that key and mouse handlers ask of an event: whether a modifier combination is
// held with the other modifiers up, and whether a character was typed with that combination.
//
// Masks use the desktop's modifier-flag bits, so that shortcuts read the same everywhere in the
// kit. On this platform Command is Ctrl, Option is Alt and Control is Meta.
namespace HVKitAdditions {

enum : std::uint64_t {
    HVEventModifierFlagShift = 0x20000,
    HVEventModifierFlagControl = 0x40000,
    HVEventModifierFlagOption = 0x80000,
    HVEventModifierFlagCommand = 0x100000,
};

// A character here is one UTF-16 code unit; this value means none.
inline constexpr quint16 HVEventNoCharacter = 0xFFFF;

// The event's modifiers as the desktop's flag bits (Ctrl → Command, Alt → Option,
// Meta → Control, Shift → Shift). Other modifiers (keypad, group switch) give no bit.
std::uint64_t modifierFlags(const QInputEvent *event);

// Whether the combination in the mask is held, the others up:
//   0: none of shift, control, option and command;
//   shift: shift (the others are not looked at);
//   control, option or command alone: that one, and neither of the other two (shift ignored);
//   control + command: control or command, and not option;
//   option + command: option or command, and not control;
//   control + option + command: at least one of the three.
// Any other mask (shift with other keys, control + option, unknown bits) answers false.
bool modifiersDown(const QInputEvent *event, std::uint64_t mask);

// The first character of the key as typed without modifiers (a character, not the hardware key
// code): letters in lower case, the desktop's function-key characters for arrows and editing
// keys; HVEventNoCharacter for modifier-only changes and for events that are not key events.
quint16 keyCodeIgnoringModifiers(const QInputEvent *event);
// keyCodeIgnoringModifiers when modifiersDown answers true for the mask, else HVEventNoCharacter.
quint16 keyCodeWithModifiersDown(const QInputEvent *event, std::uint64_t mask);
// Whether the character was typed with the combination; never true for HVEventNoCharacter.
bool keyDown(const QInputEvent *event, quint16 character, std::uint64_t mask);

} // namespace HVKitAdditions
