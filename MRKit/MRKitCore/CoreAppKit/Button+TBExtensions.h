#pragma once

class QAbstractButton;

// Button tests of the kit. Main thread only.
namespace TBExtensions {

// Whether the button is a check box: a QCheckBox, or a platform button of the switch type (3).
bool isSwitchButton(const QAbstractButton *button);

} // namespace TBExtensions
