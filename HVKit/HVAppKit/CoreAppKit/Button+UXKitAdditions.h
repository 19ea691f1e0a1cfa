#pragma once

#include <QIcon>

class QAbstractButton;

// Images of a button per control state: the normal image (state 0) and the alternate image
// shown while it is pressed or checked (states 1 and 4, highlighted and selected). Both are
// kept as properties "image" and "alternateImage" of the button, and its icon is built from them.
namespace UXKitButtonAdditions {

enum ControlState : unsigned { ControlStateNormal = 0, ControlStateHighlighted = 1, ControlStateDisabled = 2,
                               ControlStateSelected = 4 };

// Every other state changes nothing.
void setImageForState(QAbstractButton *button, const QIcon &image, unsigned state);
// A null icon for every other state.
QIcon imageForState(const QAbstractButton *button, unsigned state);

} // namespace UXKitButtonAdditions
