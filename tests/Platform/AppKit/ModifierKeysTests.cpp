/*
 * Maps Qt's keyboard modifiers to the kit's flags and back, one by one, combined and empty. Each
 * row is checked in both directions, so the two functions must be inverses for these values.
 */
#include "Platform/AppKit/ModifierKeys.h"

#include <gtest/gtest.h>

TEST(ModifierKeysTests, CommandIsCtrlOptionIsAltControlIsMeta)
{
    using namespace platform;
    const struct
    {
        Qt::KeyboardModifiers qt;
        quint64 flags;
    } cases[] = {
        {Qt::ControlModifier, ModifierFlagCommand},
        {Qt::AltModifier, ModifierFlagOption},
        {Qt::MetaModifier, ModifierFlagControl},
        {Qt::ShiftModifier, ModifierFlagShift},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier,
         ModifierFlagCommand | ModifierFlagShift | ModifierFlagOption | ModifierFlagControl},
        {Qt::NoModifier, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modifierFlagsFromQt(c.qt), c.flags);
        EXPECT_EQ(qtModifiersFromModifierFlags(c.flags), c.qt);
    }
    // Keys that are no modifier of the kit are left out.
    EXPECT_EQ(modifierFlagsFromQt(Qt::KeypadModifier | Qt::ControlModifier), quint64(ModifierFlagCommand));
}
