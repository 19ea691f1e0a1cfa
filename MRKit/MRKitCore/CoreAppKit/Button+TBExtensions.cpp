/*
 * Tells check boxes by class first, then platform buttons by their type; a null button gives
 * false, as qobject_cast passes null through.
 */
#include "Button+TBExtensions.h"

#include "Platform/AppKit/Button.h"

#include <QCheckBox>

namespace TBExtensions {

bool isSwitchButton(const QAbstractButton *button)
{
    if (qobject_cast<const QCheckBox *>(button))
        return true;
    if (const auto *platformButton = qobject_cast<const platform::Button *>(button))
        return platformButton->buttonType() == platform::Button::SwitchButton;
    return false;
}

} // namespace TBExtensions
