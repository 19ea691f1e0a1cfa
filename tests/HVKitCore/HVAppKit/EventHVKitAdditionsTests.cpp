/*
 * Checks how a Qt event is read as desktop modifier flags and a character code, and how the two
 * are matched against a wanted key and mask. The tests build up from the flags, through the table
 * that decides whether held modifiers satisfy a mask, to the character and finally to the combined
 * question. HVEventNoCharacter is the answer wherever there is no character, and it must not match
 * even when asked for by value. Events are only built and passed to the functions, never sent to a
 * widget.
 */
#include "Event+HVKitAdditions.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace HVKitAdditions;

namespace EventHVKitAdditionsTests {

constexpr std::uint64_t kShift = HVEventModifierFlagShift;
constexpr std::uint64_t kControl = HVEventModifierFlagControl;
constexpr std::uint64_t kOption = HVEventModifierFlagOption;
constexpr std::uint64_t kCommand = HVEventModifierFlagCommand;

// The returned pointer owns the event. Used inside a single call, the temporary lives until the
// end of the full expression, so passing its get() there is valid.
std::unique_ptr<QKeyEvent> key(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, qtKey, modifiers, text);
}

} // namespace EventHVKitAdditionsTests

using namespace EventHVKitAdditionsTests;

TEST(EventHVKitAdditions, ModifierFlagsFollowTheDesktopMapping)
{
    EXPECT_EQ(modifierFlags(key(Qt::Key_A, Qt::ControlModifier).get()), kCommand);
    EXPECT_EQ(modifierFlags(key(Qt::Key_A, Qt::AltModifier).get()), kOption);
    // The names cross over: Qt's Meta is Control here, while Qt's Control is Command.
    EXPECT_EQ(modifierFlags(key(Qt::Key_A, Qt::MetaModifier).get()), kControl);
    EXPECT_EQ(modifierFlags(key(Qt::Key_A, Qt::ShiftModifier).get()), kShift);
    // Keypad and group switch have no flag of their own and must not leak into the result.
    EXPECT_EQ(modifierFlags(key(Qt::Key_A, Qt::KeypadModifier | Qt::GroupSwitchModifier).get()), 0u);
    EXPECT_EQ(modifierFlags(nullptr), 0u);
}

TEST(EventHVKitAdditions, ModifiersDownFollowsTheExclusiveModifierTable)
{
    // Held modifiers, in Qt's terms (Ctrl is Command, Alt is Option, Meta is Control).
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers cmd = Qt::ControlModifier;
    const Qt::KeyboardModifiers opt = Qt::AltModifier;
    const Qt::KeyboardModifiers ctl = Qt::MetaModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct Case
    {
        // The wanted modifiers. What the remaining keys may do depends on the mask, so the rows
        // have to be read group by group.
        std::uint64_t mask;
        Qt::KeyboardModifiers held;
        bool expected;
    };
    // Mask 0 wants none of the four keys held. Shift alone ignores the others, so Shift with
    // Command and Option passes. Control, Option and Command tolerate an extra Shift but not each
    // other. In the listed combinations any one member is enough and a key outside refuses:
    // Control or Command accepts Command, but not Command with Option.
    const Case cases[] = {
        {0, none, true},
        {0, keypad, true}, // only shift, control, option and command are looked at
        {0, shift, false},
        {0, cmd, false},
        {kShift, shift, true},
        {kShift, shift | cmd | opt, true},
        {kShift, none, false},
        {kControl, ctl, true},
        {kControl, ctl | shift, true},
        {kControl, ctl | cmd, false},
        {kControl, ctl | opt, false},
        {kOption, opt, true},
        {kOption, opt | ctl, false},
        {kOption, opt | cmd, false},
        {kCommand, cmd, true},
        {kCommand, cmd | shift, true},
        {kCommand, cmd | opt, false},
        {kCommand, cmd | ctl, false},
        {kCommand, none, false},
        {kControl | kCommand, cmd, true},
        {kControl | kCommand, ctl, true},
        {kControl | kCommand, ctl | cmd, true},
        {kControl | kCommand, cmd | opt, false},
        {kControl | kCommand, none, false},
        {kOption | kCommand, opt, true},
        {kOption | kCommand, cmd, true},
        {kOption | kCommand, opt | ctl, false},
        {kControl | kOption | kCommand, ctl, true},
        {kControl | kOption | kCommand, ctl | opt | cmd, true},
        {kControl | kOption | kCommand, shift, false},
        // Masks outside the table never answer yes.
        {kShift | kCommand, shift | cmd, false},
        {kShift | kCommand, cmd, false},
        {kControl | kOption, ctl, false},
        {kControl | kOption, ctl | opt, false},
        {0x1, none, false},
    };
    for (const Case &c : cases) {
        // Key and text are the same for every row, so a different answer can come only from the
        // modifiers.
        const auto event = key(Qt::Key_A, c.held, QStringLiteral("a"));
        EXPECT_EQ(modifiersDown(event.get(), c.mask), c.expected)
            << "mask 0x" << std::hex << c.mask << " held 0x" << c.held.toInt();
    }
}

TEST(EventHVKitAdditions, CommandAIsTypedWithShiftButNotWithOption)
{
    // With Ctrl held the event's text is the control character 0x01, yet the code asked for is 97,
    // 'a'. The character has to come from the key, not from the text.
    EXPECT_TRUE(keyDown(key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")).get(), 97, kCommand));
    // Shift is tolerated by the mask and does not change the character either: it is still 97, not
    // 65 for 'A'.
    EXPECT_TRUE(keyDown(key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier).get(), 97, kCommand));
    EXPECT_FALSE(keyDown(key(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier).get(), 97, kCommand));
    EXPECT_FALSE(keyDown(key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")).get(), 97, kCommand));
    EXPECT_FALSE(keyDown(key(Qt::Key_B, Qt::ControlModifier).get(), 97, kCommand));
    EXPECT_TRUE(keyDown(key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")).get(), 97, 0));
}

TEST(EventHVKitAdditions, KeyCodesAreCharactersWithoutModifiers)
{
    struct Case
    {
        int qtKey;
        Qt::KeyboardModifiers held;
        // What the event says was typed. It can differ from the expected code: Alt with Z carries
        // U+03A9 but has to give 'z'.
        QString text;
        quint16 expected;
    };
    // Letters come out in lower case from the key. Keys without a printable character have fixed
    // codes, with arrows and function keys in the range AppKit uses, such as 0xF700 for Up. An
    // unknown key falls back to its text, so U+20AC is returned as it is, and with empty text
    // there is no character.
    const Case cases[] = {
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), 'a'},
        {Qt::Key_Z, Qt::AltModifier, QString(QChar(0x3A9)), 'z'},
        {Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), '1'},
        {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), ' '},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 0x0D},
        {Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)), 0x1B},
        {Qt::Key_Backspace, Qt::NoModifier, {}, 0x7F},
        {Qt::Key_Delete, Qt::NoModifier, {}, 0xF728},
        {Qt::Key_Up, Qt::KeypadModifier, {}, 0xF700},
        {Qt::Key_Right, Qt::NoModifier, {}, 0xF703},
        {Qt::Key_F1, Qt::NoModifier, {}, 0xF704},
        // A change of modifiers alone types nothing.
        {Qt::Key_Shift, Qt::ShiftModifier, {}, HVEventNoCharacter},
        {Qt::Key_Control, Qt::ControlModifier, {}, HVEventNoCharacter},
        {Qt::Key_unknown, Qt::NoModifier, {}, HVEventNoCharacter},
        {Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)), 0x20AC},
    };
    for (const Case &c : cases) {
        const auto event = key(c.qtKey, c.held, c.text);
        EXPECT_EQ(keyCodeIgnoringModifiers(event.get()), c.expected) << "key 0x" << std::hex << c.qtKey;
    }
}

TEST(EventHVKitAdditions, NoCharacterIsNeverTyped)
{
    const auto shiftOnly = key(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(keyCodeIgnoringModifiers(shiftOnly.get()), HVEventNoCharacter);
    // The event reports no modifiers, so mask 0 is satisfied. The missing character is due to the
    // key alone.
    EXPECT_EQ(keyCodeWithModifiersDown(shiftOnly.get(), 0), HVEventNoCharacter);
    // Comparing codes alone would say yes here, since both sides are HVEventNoCharacter.
    EXPECT_FALSE(keyDown(shiftOnly.get(), HVEventNoCharacter, 0));

    // A mouse event has modifiers but no characters.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    // Modifiers are read from any input event, so the mask matches, while the two checks after it
    // show that a click still types nothing.
    EXPECT_TRUE(modifiersDown(&click, kCommand));
    EXPECT_EQ(keyCodeIgnoringModifiers(&click), HVEventNoCharacter);
    EXPECT_FALSE(keyDown(&click, HVEventNoCharacter, kCommand));

    // The right modifiers but the wrong ones for the mask: no character.
    const auto optionA = key(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(keyCodeWithModifiersDown(optionA.get(), kCommand), HVEventNoCharacter);
    // The same event gives its character once the mask fits, so the refusal above came from the
    // mask and not from the key.
    EXPECT_EQ(keyCodeWithModifiersDown(optionA.get(), kOption), quint16('a'));
}
